// The about box: the program's logo, name and "ver. " with its four-number version, a notice,
// the maker's web address (only when that setting is set; a click opens it) and credits.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace voluscope {

class TfrmAbout final : public QDialog {
    Q_OBJECT
public:
    // A hidden dialog over `mainWindow` (its owner, and the window it centres on when shown);
    // the caller shows it modally. The web address line follows the settings each time it shows.
    explicit TfrmAbout(QWidget* mainWindow);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* lblVersion_;
    QLabel* lblURL_;
    QPushButton* btnOk_;
};

} // namespace voluscope
