// SPDX-License-Identifier: MIT
// The module's one success-flag idiom, with its two kinds of step. A group
// of steps (a pass, a register group, an output-state change) keeps one
// flag; a failed step clears it; nothing is undone or retried.
//
//   flag.Guarded(step)   a step that ends the group: made only while every
//                        step before it succeeded, so after a failure it and
//                        every later guarded step are skipped
//   flag.GoOn(result)    a step after which the group goes on: made whatever
//                        came before (its result is passed in), its failure
//                        remembered
#ifndef TR917_BUS_SUCCESS_FLAG_H
#define TR917_BUS_SUCCESS_FLAG_H

namespace tr917 {

class SuccessFlag {
public:
    constexpr SuccessFlag() = default;
    constexpr explicit SuccessFlag(bool ok) : ok_(ok) {}

    template <typename Step>
    constexpr bool Guarded(Step step) {
        if (ok_) {
            ok_ = step();
        }
        return ok_;
    }

    constexpr bool GoOn(bool stepSucceeded) {
        ok_ = stepSucceeded && ok_;
        return ok_;
    }

    constexpr void Fail() { ok_ = false; }
    constexpr bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

}  // namespace tr917

#endif
