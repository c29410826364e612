#pragma once
// A label that renders a small HTML text (formatting, line breaks, links) and grows in height to
// fit it at a fixed width. Links open in the user's browser through OpenAddress, so only http,
// https and mailto addresses ever open; nothing the text refers to (images, style sheets) is
// fetched, from the network or from disk.
#include <QStringList>
#include <QTextBrowser>

class THtmlLabel : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlLabel(QWidget* parent = nullptr);

    // The label's text is a list of HTML lines.
    void ClearLines();
    void AddLine(const QString& html);
    const QStringList& Lines() const { return m_lines; }

    // Keeps the width and takes the height the text needs.
    void FitHeight();

    // The link colour, also while the mouse is over a link.
    void SetLinkColour(const QColor& colour);

signals:
    // After a click on a link; opened tells whether it was handed to the browser.
    void LinkClicked(const QString& target, bool opened);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnAnchor(const QUrl& link);

    QStringList m_lines;
};
