// AddressSanitizer asks the kernel for the thread's signal stack before every
// call that does not return: each throw, and each frame a thrown exception
// leaves through such a call. The picture readers refuse most fuzz inputs by
// throwing, and in a virtual machine those system calls were a fifth of the
// entry's time. This answers the question from a per-thread copy, taken when
// the stack is first asked for or changed through this function, and works
// out from the stack pointer whether the thread now runs on it, as the kernel
// would. Only the fuzz entries link it.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

thread_local bool gKnown = false;
thread_local stack_t gStack{};

int SystemSigaltstack(const stack_t* ss, stack_t* old) { return static_cast<int>(syscall(SYS_sigaltstack, ss, old)); }

}  // namespace

extern "C" int sigaltstack(const stack_t* __restrict ss, stack_t* __restrict old) noexcept {
  if (ss != nullptr || !gKnown) {
    const int result = SystemSigaltstack(ss, old);
    if (result != 0) return result;
    gKnown = SystemSigaltstack(nullptr, &gStack) == 0;
    return 0;
  }
  if (old != nullptr) {
    *old = gStack;
    old->ss_flags &= ~SS_ONSTACK;
    const auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const auto base = reinterpret_cast<uintptr_t>(gStack.ss_sp);
    if (!(gStack.ss_flags & SS_DISABLE) && sp - base < gStack.ss_size) old->ss_flags |= SS_ONSTACK;
  }
  return 0;
}
