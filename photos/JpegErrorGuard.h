#pragma once
// libjpeg reports a fatal error through a callback that must not return. Unwinding a C++
// exception through the C library is not portable, so the callback jumps back with longjmp to
// the one frame that called the library, and that frame raises PhotoError. Only trivially
// destructible state may live in the frames the jump leaves (the library's own and a lambda
// that just calls it). Warnings are dropped: a damaged or truncated photo still gives a picture.
// Only the warning that the data ran out is noted, so that a fatal error after it is said as a
// photo cut off rather than a damaged one.

#include <QString>
#include <csetjmp>

#include "photos/JpegLib.h"
#include "photos/PhotoError.h"

namespace patrimonio::jpeg {

class ErrorGuard {
public:
    ErrorGuard();
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;

    // What a codec struct's err member points to.
    jpeg_error_mgr* manager() { return &manager_; }

    // Runs call (a lambda calling libjpeg); raises PhotoError for `fault` with the codec's own
    // message when the codec stops with a fatal error (a Damaged photo whose data ran out
    // before is CutOff).
    template <class Call>
    void run(PhotoFault fault, Call&& call) {
        if (!attempt(call)) fail(fault);
    }

    // Stops the codec from inside one of its callbacks as a fatal error: the call under way
    // raises PhotoError for `fault` with `message` (UTF-8) as the whole of its text.
    [[noreturn]] static void stop(j_common_ptr info, PhotoFault fault, const char* message);

private:
    template <class Call>
    bool attempt(Call& call) {
        if (setjmp(jump_) != 0) return false;
        call();
        return true;
    }
    [[noreturn]] void fail(PhotoFault fault) const;
    static void onFatal(j_common_ptr info);
    static void onMessage(j_common_ptr info, int level);
    static void onOutput(j_common_ptr info);

    jpeg_error_mgr manager_{};  // first member: the callbacks find the guard from it
    std::jmp_buf jump_{};
    char message_[JMSG_LENGTH_MAX]{};
    bool ranOut_ = false;   // the codec warned that the data ended early
    bool stopped_ = false;  // stop() ended the call, with stoppedFault_
    PhotoFault stoppedFault_ = PhotoFault::Damaged;
};

}  // namespace patrimonio::jpeg
