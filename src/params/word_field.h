// SPDX-License-Identifier: MIT
// A 32-bit field of a record, named by its member pointer, signed or
// unsigned: the rows of the property-set and settings tables say which
// EncoderState field they read and write (&EncoderState::Color), and the
// value crosses as the unsigned word that blocks and the registry carry.
#ifndef TR917_PARAMS_WORD_FIELD_H
#define TR917_PARAMS_WORD_FIELD_H

#include "tr917.h"

namespace tr917 {

template <typename Record>
class WordField {
public:
    constexpr WordField(int32_t Record::*field) : signed_(field), isSigned_(true) {}
    constexpr WordField(uint32_t Record::*field) : unsigned_(field), isSigned_(false) {}

    uint32_t Get(const Record& record) const {
        return isSigned_ ? static_cast<uint32_t>(record.*signed_) : record.*unsigned_;
    }
    void Set(Record& record, uint32_t value) const {
        if (isSigned_) {
            record.*signed_ = static_cast<int32_t>(value);
        } else {
            record.*unsigned_ = value;
        }
    }

private:
    union {
        int32_t Record::*signed_;
        uint32_t Record::*unsigned_;
    };
    bool isSigned_;
};

using StateField = WordField<EncoderState>;

}  // namespace tr917

#endif
