// A small help window: read-only fixed-pitch text with both scroll bars, always on top,
// centred on its owner; Escape closes it. Several may be open at once; each deletes itself
// when closed.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace voluscope {

class TfrmHelp final : public QWidget {
    Q_OBJECT
public:
    // A window over `owner` (which it is centred on when shown) with `caption` and `text`
    // (lines joined with CR LF or LF). Owned by `owner` through Qt's parent chain.
    TfrmHelp(QWidget* owner, const QString& caption, const QString& text);

    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* memo_;
};

} // namespace voluscope
