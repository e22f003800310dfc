// The about box's widgets; the version text comes from view/versionText.
#include "windows/frmAbout.h"

#include "config/config.h"
#include "version.h"
#include "view/versionText.h"
#include "windows/iconResources.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace voluscope {

namespace {

// Text colours of its own: the box is white on every theme, so a dark theme's light text
// would vanish.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // A changed copy is set back on the label, so the other colour roles keep what the theme gave
    // them.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// Builds the widgets once, with the address label left empty for showEvent to fill. The window
// flags leave out the close button, so OK and the Escape key are the ways to close it.
TfrmAbout::TfrmAbout(QWidget* mainWindow)
    : QDialog(mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      lblVersion_(nullptr), lblURL_(nullptr), btnOk_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("About Voluscope"));
    // Only the Window role is changed, which is why makeLabel has to give each text a colour that
    // shows on white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    const QColor dark(0x20, 0x20, 0x20);
    auto* label1 = makeLabel(
        this, "Label1", QStringLiteral("( Please read the Disclaimer and the Quick Start documentation )"),
        QColor(0x80, 0x80, 0x80));
    QFont italic = label1->font();
    italic.setItalic(true);
    label1->setFont(italic);

    auto* imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    // The ratio asks for a pixmap with enough real pixels for a scaled display, while its size in
    // the layout stays at 128.
    imgLogo->setPixmap(projectIcon(QStringLiteral("voluscope")).pixmap(QSize(128, 128), devicePixelRatioF()));
    // Larger than the picture, which leaves 11 pixels around it on each side: (150 - 128) / 2.
    imgLogo->setFixedSize(150, 150);
    imgLogo->setAlignment(Qt::AlignCenter);

    auto* title = makeLabel(this, "lblTitle", QStringLiteral("Voluscope"), dark);
    QFont big = title->font();
    // Relative to the desktop's font size: 10 points become 22.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    title->setFont(big);
    lblVersion_ =
        makeLabel(this, "lblVersion",
                  QStringLiteral("ver. ") + QString::fromStdString(versionText(VOLUSCOPE_VERSION)), dark);
    auto* label2 =
        makeLabel(this, "Label2", QStringLiteral("A live disk-space analyser for Linux desktops"), dark);
    lblURL_ = makeLabel(this, "lblURL", QString(), QColor(0x1a, 0x5f, 0xc8));
    QFont link = lblURL_->font();
    link.setUnderline(true);
    lblURL_->setFont(link);
    lblURL_->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter watches this label's mouse events.
    lblURL_->installEventFilter(this);
    auto* label4 = makeLabel(this, "Label4", QStringLiteral("Made by the Voluscope developers"), dark);
    auto* label3 = makeLabel(this, "Label3",
                             QStringLiteral("Built with Qt and pugixml; treemaps after the squarified and "
                                            "cushion treemap papers"),
                             dark);
    label3->setWordWrap(true);
    btnOk_->setObjectName("btnOk");
    btnOk_->setDefault(true);
    btnOk_->setMinimumSize(209, 32);
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(title);
    right->addWidget(lblVersion_);
    right->addSpacing(6);
    right->addWidget(label2);
    right->addWidget(lblURL_);
    right->addWidget(label4);
    right->addWidget(label3);
    // Takes up the spare height, which keeps OK at the bottom of the column.
    right->addStretch(1);
    right->addWidget(btnOk_, 0, Qt::AlignHCenter);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // Spans both columns, above the logo and the text.
    layout->addWidget(label1, 0, 0, 1, 2);
    layout->addWidget(imgLogo, 1, 0, Qt::AlignTop);
    layout->addLayout(right, 1, 1);
    layout->setColumnStretch(1, 1);
    setMinimumSize(429, 197);
    resize(429, 197);
}

// Reads the address from the settings in force, fits the window to it, centres it over the main
// window and only then lets the base class go on.
void TfrmAbout::showEvent(QShowEvent* event) {
    const QString address = QString::fromStdString(getConfig()->webAddress);
    lblURL_->setText(address);
    lblURL_->setVisible(!address.isEmpty());
    // Comes before the position is worked out: showing or hiding the address line changes the size
    // the centring uses.
    adjustSize();
    if (const QWidget* mainWindow = parentWidget()) {
        const QRect main = mainWindow->frameGeometry();
        const QRect own = frameGeometry();
        // Half of the difference in size is added to the main window's corner. With left 100,
        // width 1000 and an own width of 429 the box starts at 100 + 571 / 2 = 385. A box larger
        // than the main window gets a negative offset and sticks out evenly.
        move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
    }
    QDialog::showEvent(event);
}

// Opens the address when the left button is released on it; other events go to the base class.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, since only a mouse event may be read as a QMouseEvent.
    if (watched == lblURL_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lblURL_->text().isEmpty()) {
        // fromUserInput accepts an address typed without its scheme ("example.org").
        QDesktopServices::openUrl(QUrl::fromUserInput(lblURL_->text()));
        // True ends the event here, so the label itself does not handle this release.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace voluscope
