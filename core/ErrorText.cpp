/*
 * Gives the operator's text for any error: a message gets a closing full stop where needed, and an
 * exception pointer gets its message according to its type.
 */
#include "core/ErrorText.h"

#include "core/Errors.h"

namespace patrimonio {

QString errorDialogText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

std::optional<QString> shownErrorText(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        return std::nullopt;
    } catch (const AppError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Erro desconhecido");
    }
    return errorDialogText(message);
}

}  // namespace patrimonio
