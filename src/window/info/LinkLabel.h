#pragma once
// A label that works as a link: hand cursor, bold underlined text that lightens under the mouse.
// Tab reaches it, and Enter or Space follows it, as a click does.
#include <QColor>
#include <QLabel>

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    // The main window's links are navy and turn blue under the mouse.
    explicit TLinkLabel(const QString& text, QWidget* parent, bool bold = true,
                        QColor normal = QColor(0, 0, 128), QColor hover = QColor(0, 0, 255));

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetColour(const QColor& colour);
    QColor m_normal;
    QColor m_hover;
};
