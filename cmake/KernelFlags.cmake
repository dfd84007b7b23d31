# The one place that says how the module's own code is compiled: kernel-mode
# discipline, no C or C++ runtime. Every flag is here for a reason:
#   -ffreestanding                  no hosted library assumptions, no builtins
#   -fno-exceptions -fno-rtti       no unwinding tables or type_info
#   -fno-threadsafe-statics         no __cxa_guard_* calls
#   -fno-stack-protector            no __stack_chk_fail
#   -fno-asynchronous-unwind-tables no .eh_frame for the kernel image
#   -fno-tree-loop-distribute-patterns  gcc must not turn loops into memset
#   -fno-jump-tables                switch tables would need data relocations
set(TR917_KERNEL_CXX_FLAGS
    -ffreestanding
    -fno-exceptions
    -fno-rtti
    -fno-threadsafe-statics
    -fno-stack-protector
    -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns
    -fno-jump-tables
    -fno-common
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror)

function(tr917_kernel_target target)
  target_compile_options(${target} PRIVATE ${TR917_KERNEL_CXX_FLAGS})
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
