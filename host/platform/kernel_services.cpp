// SPDX-License-Identifier: MIT
#include "platform/kernel_services.h"

#include "kernel/registry.h"

namespace tr917::kernel_services {

std::span<const Service> Services() {
    static const Service services[] = {
        {"RtlInitUnicodeString", reinterpret_cast<void*>(&RtlInitUnicodeString)},
        {"ZwClose", reinterpret_cast<void*>(&ZwClose)},
        {"ZwCreateKey", reinterpret_cast<void*>(&ZwCreateKey)},
        {"ZwQueryValueKey", reinterpret_cast<void*>(&ZwQueryValueKey)},
        {"ZwSetValueKey", reinterpret_cast<void*>(&ZwSetValueKey)},
    };
    return services;
}

}  // namespace tr917::kernel_services
