/*
 * ErrorGuard turns libjpeg's callbacks into PhotoError. A fatal error or stop() records its
 * message and longjmps back to run, and fail then chooses the fault.
 */
#include "photos/JpegErrorGuard.h"

#include <cstdio>
#include <type_traits>

namespace patrimonio::jpeg {

// manager_ is the first member of a standard-layout class, so info->err has the guard's address
// and the casts below are valid.
static_assert(std::is_standard_layout_v<ErrorGuard>, "callbacks cast the manager to the guard");

ErrorGuard::ErrorGuard() {
    jpeg_std_error(&manager_);
    manager_.error_exit = &ErrorGuard::onFatal;
    manager_.emit_message = &ErrorGuard::onMessage;
    manager_.output_message = &ErrorGuard::onOutput;
}

void ErrorGuard::fail(PhotoFault fault) const {
    // A fault set by stop(), with its UTF-8 text, overrides the fault that run was given.
    if (stopped_) throw PhotoError(stoppedFault_, QString::fromUtf8(message_));
    if (fault == PhotoFault::Damaged && ranOut_) fault = PhotoFault::CutOff;
    throw codecError(fault, QString::fromLocal8Bit(message_));
}

void ErrorGuard::onFatal(j_common_ptr info) {
    auto* guard = reinterpret_cast<ErrorGuard*>(info->err);
    (*info->err->format_message)(info, guard->message_);
    std::longjmp(guard->jump_, 1);
}

void ErrorGuard::stop(j_common_ptr info, PhotoFault fault, const char* message) {
    auto* guard = reinterpret_cast<ErrorGuard*>(info->err);
    guard->stopped_ = true;
    guard->stoppedFault_ = fault;
    std::snprintf(guard->message_, sizeof guard->message_, "%s", message);
    std::longjmp(guard->jump_, 1);
}

void ErrorGuard::onMessage(j_common_ptr info, int level) {
    // A negative level is a warning; only the warning that the data ended early is kept.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorGuard*>(info->err)->ranOut_ = true;
}

void ErrorGuard::onOutput(j_common_ptr) {}

}  // namespace patrimonio::jpeg
