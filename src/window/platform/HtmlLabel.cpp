/*
 * A text browser that behaves like a label: no frame, no scroll bars, a transparent background and
 * a height that follows its text. Changes to the lines and to the size all end in FitHeight.
 * Clicked links come to OnAnchor, which decides whether to open them and tells listeners the
 * result.
 */
#include "HtmlLabel.h"

#include "OpenAddress.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>

THtmlLabel::THtmlLabel(QWidget* parent) : QTextBrowser(parent)
{
    // The browser must not follow links itself: it would replace the label's text with the target.
    // The click still arrives as anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With no margin the text starts at the widget's edge.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlLabel::OnAnchor);
}

void THtmlLabel::ClearLines()
{
    m_lines.clear();
    clear();
    FitHeight();
}

void THtmlLabel::AddLine(const QString& html)
{
    m_lines.append(html);
    // The whole text is set anew from the kept lines, so markup is parsed across all of them
    // together.
    setHtml(m_lines.join(QLatin1Char('\n')));
    FitHeight();
}

void THtmlLabel::FitHeight()
{
    // The wrap width must be set before measuring, as the height depends on it.
    document()->setTextWidth(viewport()->width());
    const int height = int(document()->documentLayout()->documentSize().height() + 0.5) + 2 * frameWidth();
    // resize() leads back here through resizeEvent; the comparison ends that loop once the height
    // fits. An empty text still keeps one pixel.
    if (height != this->height())
        resize(width(), qMax(height, 1));
}

void THtmlLabel::SetLinkColour(const QColor& colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Link, colour);
    // Visited links get the same colour, so a click doesn't change how a link looks.
    palette.setColor(QPalette::LinkVisited, colour);
    setPalette(palette);
}

QVariant THtmlLabel::loadResource(int, const QUrl&)
{
    // An invalid result for every request, so pictures or style sheets named in the text are not
    // loaded through the browser.
    return QVariant();
}

void THtmlLabel::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    FitHeight();
}

void THtmlLabel::OnAnchor(const QUrl& link)
{
    // Decoded, an escaped character such as %20 would make the address invalid.
    const QString target = link.toString(QUrl::FullyEncoded);
    // Targets without a scheme point inside the text's own site: nothing to open.
    const bool candidate = target.contains(QLatin1String("://")) || target.contains(QLatin1String("mailto:"));
    // OpenAddress is called for candidates alone. The signal below goes out either way, with
    // opened false for a target that was skipped.
    const bool opened = candidate && OpenAddress(target);
    emit LinkClicked(target, opened);
}
