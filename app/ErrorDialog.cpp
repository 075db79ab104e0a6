/*
 * Shows an error's text through a presenter that tests can replace, or, when none is set, in a
 * modal critical box over the active window.
 */
#include "ErrorDialog.h"

#include <QApplication>
#include <QMessageBox>

namespace patrimonio {

namespace {

ErrorPresenter& presenter() {
    // Empty until setErrorPresenterForTesting assigns one.
    static ErrorPresenter p;
    return p;
}

void showStopBox(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace

void showErrorDialog(std::exception_ptr error) {
    const std::optional<QString> text = shownErrorText(error);
    if (!text) return;
    if (presenter()) {
        presenter()(kApplicationTitle, *text);
    } else {
        showStopBox(kApplicationTitle, *text);
    }
}

void setErrorPresenterForTesting(ErrorPresenter p) {
    presenter() = std::move(p);
}

}  // namespace patrimonio
