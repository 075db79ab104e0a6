// The window as the operator first sees it, and how it behaves when resized.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QValidator>

#include "WindowFixture.h"
#include "app/Gauge.h"
#include "app/PictureButton.h"

namespace patrimonio::test {

namespace {

// A label that takes the width of its text: its place and height are fixed, its width is at
// least what its text needs (the laid-out width assumes the original fonts).
constexpr bool kFitsText = true;

// One control as it should first appear: its object name, a class it must inherit, its geometry in
// its parent's coordinates, its text, its placeholder, whether it is enabled, and its font; an
// empty fontFamily and a zero fontPixels stand for the window's font, which the test below reads
// as Tahoma at 11 pixels.
struct ControlRow {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* text;  // caption, title or edit text
    const char* placeholder;
    bool enabled;
    const char* fontFamily;  // empty: the window's font
    int fontPixels;
    bool bold;
    // Rows that leave out this member are checked at their exact geometry, width included.
    bool fitsText = false;
};

// Each control with a row is found by object name, so a renamed control fails here; ImgAntes and
// LblStatus are placed in GroupBox1's and Panel1's coordinates, their parents. CkSimular has no
// row and is checked against its neighbours further down.
const ControlRow kControls[] = {
    {"GroupBox1", "QGroupBox", {8, 8, 453, 229}, "Imagem antes de tratar", "", true, "", 0, false},
    {"ImgAntes", "QLabel", {2, 15, 449, 212}, "", "", true, "", 0, false},
    {"Label4",
     "QLabel",
     {520, 8, 33, 16},
     "Height",
     "",
     true,
     "Trebuchet MS",
     11,
     false,
     kFitsText},
    {"Label5", "QLabel", {600, 8, 30, 16}, "Width", "", true, "Trebuchet MS", 11, false, kFitsText},
    {"Label1",
     "QLabel",
     {759, 8, 58, 16},
     "Quantidade",
     "",
     true,
     "Trebuchet MS",
     11,
     false,
     kFitsText},
    {"Label3",
     "QLabel",
     {829, 8, 70, 16},
     "% Compressão",
     "",
     true,
     "Trebuchet MS",
     11,
     false,
     kFitsText},
    {"EdtH", "QLineEdit", {520, 24, 63, 21}, "800", "", false, "", 0, false},
    {"EdtW", "QLineEdit", {600, 24, 63, 21}, "600", "", false, "", 0, false},
    {"Edit1", "QLineEdit", {759, 24, 63, 21}, "1", "", false, "", 0, false},
    {"Edit3", "QLineEdit", {829, 24, 97, 21}, "60", "", true, "", 0, false},
    {"BitBtn1",
     "patrimonio::PictureButton",
     {520, 51, 407, 275},
     "Executar atualização das informações incluindo fotos",
     "",
     true,
     "Trebuchet MS",
     21,
     true},
    {"Label6",
     "QLabel",
     {8, 235, 184, 20},
     "Banco com as informações.",
     "",
     true,
     "Trebuchet MS",
     15,
     false,
     kFitsText},
    {"Edit4", "QLineEdit", {8, 256, 428, 21}, "", "---Source", true, "", 0, false},
    {"SpeedButton1", "QToolButton", {438, 255, 23, 22}, "", "", true, "", 0, false},
    {"Label2",
     "QLabel",
     {8, 281, 156, 20},
     "Banco a ser atualizado.",
     "",
     true,
     "Trebuchet MS",
     15,
     false,
     kFitsText},
    {"Edit2", "QLineEdit", {8, 302, 428, 21}, "", "---Target", true, "", 0, false},
    {"SpeedButton2", "QToolButton", {438, 301, 23, 22}, "", "", true, "", 0, false},
    {"Ck_Apenas_Tratar_Imagem",
     "QCheckBox",
     {8, 331, 428, 19},
     "Apenas tratar o tamanho das imagens...",
     "",
     true,
     "Trebuchet MS",
     16,
     false},
    {"Panel1", "QFrame", {520, 332, 407, 107}, "", "", true, "", 0, false},
    {"LblStatus", "QLabel", {1, 1, 401, 101}, "Aguardando...", "", true, "Trebuchet MS", 29, true},
    {"Label7",
     "QLabel",
     {8, 357, 253, 20},
     "Código dos bens a serem ignorados...",
     "",
     true,
     "Trebuchet MS",
     15,
     false,
     kFitsText},
    {"EdtBensIgnorados", "QLineEdit", {8, 378, 428, 21}, "", "9,30,105,1010", true, "", 0, false},
    {"Gauge1", "patrimonio::Gauge", {8, 405, 378, 37}, "", "", true, "", 0, false},
    {"LblWork",
     "QLabel",
     {388, 410, 73, 27},
     "Waiting",
     "",
     true,
     "Trebuchet MS",
     21,
     true,
     kFitsText},
    {"MemoLOG", "QTextEdit", {0, 445, 935, 89}, "", "", true, "Tahoma", 11, false},
    {"BtnLOG", "QPushButton", {808, 507, 124, 25}, "Salvar Log", "", false, "", 0, false},
};

// Gives the one text an operator sees for each kind: a label's text, an edit's text, a button's
// caption (check boxes, push and tool buttons), a group box's title or a text edit's plain text. A
// widget of none of these kinds gives an empty string, which is what the rows with no text expect.
QString textOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
    return {};
}

}  // namespace

using WindowLayout = WindowFixture;

// ASSERT_NE returns from the whole test, so a control missing from the window leaves the rows
// after it unchecked.
TEST_F(WindowLayout, EveryControlStartsAsLaidOut) {
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        const auto* w = window->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(row.kind)) << w->metaObject()->className();
        const QRect g = w->geometry();
        // Here the row's width is only a lower bound given by the text in the widget's own font:
        // for Label3, "% Compressão" measured in Trebuchet MS at 11 pixels, whatever the 70 in the
        // row says.
        if (row.fitsText) {
            EXPECT_EQ(g.topLeft(), row.geometry.topLeft());
            EXPECT_EQ(g.height(), row.geometry.height());
            EXPECT_GE(g.width(), w->fontMetrics().horizontalAdvance(textOf(w)));
        } else {
            EXPECT_EQ(g, row.geometry);
        }
        // For line edits this is the starting value, e.g. "800" in EdtH, which the validator test
        // below also relies on.
        EXPECT_EQ(textOf(w), QString::fromUtf8(row.text));
        // Only line edits have a placeholder, so only Edit2, Edit4 and EdtBensIgnorados check one;
        // e.g. "---Source" in Edit4.
        if (auto* e = qobject_cast<const QLineEdit*>(w)) {
            EXPECT_EQ(e->placeholderText(), QString::fromUtf8(row.placeholder));
        }
        EXPECT_EQ(w->isEnabled(), row.enabled);
        // GroupBox1 has neither, so it must be Tahoma at 11 pixels; Label4 names Trebuchet MS at
        // 11.
        const QString family =
            *row.fontFamily ? QString::fromLatin1(row.fontFamily) : QStringLiteral("Tahoma");
        const int pixels = row.fontPixels ? row.fontPixels : 11;
        EXPECT_EQ(w->font().family(), family);
        // QFont::pixelSize is -1 for a font sized in points, so this also requires every control's
        // font to be set in pixels.
        EXPECT_EQ(w->font().pixelSize(), pixels);
        EXPECT_EQ(w->font().bold(), row.bold);
    }
}

// The 935 by 534 size is where MemoLOG's row ends: 0 + 935 across and 445 + 89 down.
TEST_F(WindowLayout, WindowFrameCaptionAndParents) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Importador patrimônio - By Quorvelin"));
    EXPECT_EQ(window->size(), QSize(935, 534));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(ui().ImgAntes->parentWidget(), ui().GroupBox1);
    EXPECT_EQ(ui().LblStatus->parentWidget(), ui().Panel1);
    // The "before" picture starts empty: no image is shown until a run loads one.
    EXPECT_EQ(ui().ImgAntes->pixmap().isNull(), true);
}

// Colours are read from the Active group, the one used while the window has the focus.
TEST_F(WindowLayout, ColoursPicturesAndAlignment) {
    const auto colour = [](const QWidget* w, QPalette::ColorRole role) {
        return w->palette().color(QPalette::Active, role);
    };
    EXPECT_EQ(colour(ui().LblStatus, QPalette::WindowText), QColor(0, 128, 128));
    EXPECT_EQ(colour(ui().LblWork, QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(colour(ui().BitBtn1, QPalette::ButtonText), QColor(0, 128, 0));
    EXPECT_EQ(ui().LblStatus->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_TRUE(ui().LblStatus->wordWrap());
    EXPECT_EQ(ui().EdtBensIgnorados->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui().BitBtn1->iconSize(), QSize(128, 128));
    EXPECT_FALSE(ui().BitBtn1->icon().isNull());
    EXPECT_FALSE(ui().SpeedButton1->icon().isNull());
    EXPECT_TRUE(ui().SpeedButton1->autoRaise());
    EXPECT_FALSE(ui().BtnLOG->icon().isNull());
    EXPECT_TRUE(ui().MemoLOG->acceptRichText());
    EXPECT_FALSE(ui().MemoLOG->isReadOnly());
    EXPECT_FALSE(ui().Ck_Apenas_Tratar_Imagem->isChecked());
    // The "Salvar Log" picture is grey while the button is disabled.
    const QImage disabled = ui().BtnLOG->icon().pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    const QImage normal = ui().BtnLOG->icon().pixmap(QSize(18, 18), QIcon::Normal).toImage();
    // A pixel counts as green when nearly opaque and its green exceeds its red by more than 40:
    // (0, 128, 0) counts, a grey such as (128, 128, 128) does not, since its green equals its red.
    const auto hasGreen = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 200 && c.green() > c.red() + 40) return true;
            }
        return false;
    };
    EXPECT_TRUE(hasGreen(normal));
    // No green pixel left in the disabled rendition is what makes it read as grey.
    EXPECT_FALSE(hasGreen(disabled));
}

// The application's palette and style sheet, set before the window is made, not the system's
// theme; the window's background takes the palette's Button colour.
TEST_F(WindowLayout, LightThemeIsInForce) {
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(p.color(QPalette::ToolTipBase), QColor(0xff, 0xff, 0xe1));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(window->palette().color(QPalette::Window), p.color(QPalette::Button));
}

// Read before any run, so all counters and the gauge are at their starting values.
TEST_F(WindowLayout, RunCountersStartAtZero) {
    const RunCounters& c = window->counters();
    EXPECT_EQ(c.Erros, 0);
    EXPECT_EQ(c.Total, 0);
    EXPECT_EQ(c.Total_Geral, 0);
    EXPECT_FALSE(c.JaMostrouMensagemTerminou);
    EXPECT_EQ(ui().Gauge1->percent(), 0);
}

// The expected order follows the creation order of the controls, not their places on screen:
// BitBtn1, on the right, comes first.
TEST_F(WindowLayout, TabOrderFollowsTheLayout) {
    const QList<QWidget*> expected{ui().BitBtn1,   ui().Edit2,
                                   ui().EdtH,      ui().EdtW,
                                   ui().Edit1,     ui().Edit3,
                                   ui().BtnLOG,    ui().MemoLOG,
                                   ui().Edit4,     ui().Ck_Apenas_Tratar_Imagem,
                                   ui().CkSimular, ui().EdtBensIgnorados};
    // The focus chain, reduced to the controls that take the keyboard focus by Tab.
    QList<QWidget*> chain;
    // Walks the focus chain from BitBtn1 and keeps widgets of this window that accept Tab focus;
    // it ends on coming back to BitBtn1, or once 100 widgets are kept, so a chain that never
    // closes cannot hang the test.
    QWidget* w = ui().BitBtn1;
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->window() == window.get() && w != window.get()) {
            chain << w;
        }
        w = w->nextInFocusChain();
    } while (w != ui().BitBtn1 && chain.size() < 100);
    EXPECT_EQ(chain, expected);
    // Tab in MemoLOG moves the focus instead of typing a tab character, which is why MemoLOG is a
    // stop in the chain above.
    EXPECT_TRUE(ui().MemoLOG->tabChangesFocus());
}

// Edit3 starts at "60"; typing "5a-7 " at its end keeps only 5 and 7, giving "6057", so letters,
// the minus sign and spaces are all refused.
TEST_F(WindowLayout, NumberBoxesTakeDigitsOnly) {
    QLineEdit* quality = ui().Edit3;
    quality->setFocus();
    // The cursor goes after the existing text without selecting it, so typed keys append rather
    // than replace "60".
    quality->end(false);
    QTest::keyClicks(quality, QStringLiteral("5a-7 "));
    EXPECT_EQ(quality->text(), QStringLiteral("6057"));
    // The three boxes are disabled, so their validators are tried directly rather than by typing.
    for (QLineEdit* e : {ui().EdtH, ui().EdtW, ui().Edit1}) {
        ASSERT_NE(e->validator(), nullptr);
        QString typed = QStringLiteral("12x");
        int pos = 0;
        // "12x" is Invalid outright, not Intermediate, so the letter could never be typed in.
        EXPECT_EQ(e->validator()->validate(typed, pos), QValidator::Invalid);
        // Disabled: nothing the operator types reaches them.
        QTest::keyClicks(e, QStringLiteral("9"));
    }
    // The 9 sent to each disabled box did not reach it: the starting values remain.
    EXPECT_EQ(ui().EdtH->text(), QStringLiteral("800"));
    EXPECT_EQ(ui().EdtW->text(), QStringLiteral("600"));
    EXPECT_EQ(ui().Edit1->text(), QStringLiteral("1"));
}

// Geometries are keyed by object name; unnamed widgets share one key and are skipped in the
// comparison below.
TEST_F(WindowLayout, ResizingStretchesOnlyTheLogView) {
    QMap<QString, QRect> before;
    for (QWidget* w : window->findChildren<QWidget*>()) before[w->objectName()] = w->geometry();

    // Larger, then smaller, then the starting size again, each checked in turn.
    for (const QSize size : {QSize(1200, 700), QSize(800, 500), QSize(935, 534)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // Lets the resize events be handled so the geometries read next are the new ones.
        QCoreApplication::processEvents();
        // MemoLOG spans the full width and keeps 89 pixels at the bottom: at 1200 by 700 it is (0,
        // 611, 1200, 89).
        EXPECT_EQ(ui().MemoLOG->geometry(), QRect(0, size.height() - 89, size.width(), 89));
        // BtnLOG does not follow the window's bottom edge; it stays at its starting place whatever
        // the size.
        EXPECT_EQ(ui().BtnLOG->pos(), QPoint(808, 507));
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Unnamed widgets and the widgets inside MemoLOG (its viewport and scroll bars) move
            // with it and are left out.
            if (w->objectName().isEmpty() || w == ui().MemoLOG) continue;
            if (w->parentWidget() == ui().MemoLOG || ui().MemoLOG->isAncestorOf(w)) continue;
            EXPECT_EQ(w->geometry(), before[w->objectName()]) << w->objectName().toStdString();
        }
    }
    // The button stays on top of the log view's corner.
    EXPECT_EQ(window->childAt(QPoint(850, 515)), ui().BtnLOG);
}

// The simulation box came after the controls above: it takes room no other control uses, under
// the mode box, and shows its whole text.
TEST_F(WindowLayout, SimulationBoxUnderTheModeBoxOverlapsNothing) {
    // CkSimular starts unticked and enabled, so a run changes the databases unless the operator
    // ticks it.
    const QCheckBox* box = ui().CkSimular;
    EXPECT_EQ(box->text(), QStringLiteral("Simular, sem alterar o banco"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    const QRect g = box->geometry();
    const QRect mode = ui().Ck_Apenas_Tratar_Imagem->geometry();
    // QRect::bottom is top + height - 1: the mode box (8, 331, 428, 19) ends at 349 and
    // EdtBensIgnorados begins at 378, so the box must fit in the rows from 349 to 378.
    EXPECT_GE(g.top(), mode.bottom());
    EXPECT_LE(g.bottom(), ui().EdtBensIgnorados->geometry().top());
    EXPECT_LE(g.right(), ui().SpeedButton2->geometry().right());
    // At least its size hint, so the whole caption shows without being cut.
    EXPECT_GE(g.width(), box->sizeHint().width());
    // Only visible direct children of the window are compared, since children of GroupBox1 or
    // Panel1 have geometries in their parent's coordinates.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w == box || w->parentWidget() != window.get() || !w->isVisible()) continue;
        EXPECT_FALSE(w->geometry().intersects(g)) << w->objectName().toStdString();
    }
}

// Photo-only mode disables the source picker only; Edit4 stays enabled, and unticking enables the
// picker again.
TEST_F(WindowLayout, ModeBoxDisablesOnlyTheSourcePicker) {
    ui().Ck_Apenas_Tratar_Imagem->setChecked(true);
    EXPECT_FALSE(ui().SpeedButton1->isEnabled());
    EXPECT_TRUE(ui().SpeedButton2->isEnabled());
    EXPECT_TRUE(ui().Edit4->isEnabled());
    ui().Ck_Apenas_Tratar_Imagem->setChecked(false);
    EXPECT_TRUE(ui().SpeedButton1->isEnabled());
}

}  // namespace patrimonio::test
