/*
 * Builds a fixed-size window around a background picture, with the program and service versions, a
 * link to the home address and a close button. The children are placed by fixed coordinates over
 * the picture.
 */
#include "uAbout.h"

#include "LinkLabel.h"
#include "OpenAddress.h"
#include "Resources.h"
#include "ServiceWrap.h"
#include "Settings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TfrmAbout::TfrmAbout(QWidget* mainWindow) : QWidget(mainWindow, Qt::Dialog)
{
    // Closing deletes the window, so it must be created with new, and a pointer to it is invalid
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("О программе");
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);

    Image1 = new QLabel(this);
    const QPixmap picture = QPixmap::fromImage(Resources::Picture("about"));
    Image1->setPixmap(picture);
    Image1->setGeometry(0, 0, picture.width(), picture.height());
    // Without the picture the window still gets a size that holds the labels and the button.
    setFixedSize(picture.isNull() ? QSize(454, 314) : picture.size());

    lbFileVersion = new QLabel("Версия программы " + ProgramVersion, this);
    lbFileVersion->move(176, 136);
    lbWebVersion = new QLabel("Версия Web-службы " + ServiceInterfaceVersion, this);
    lbWebVersion->move(176, 152);
    for (QLabel* label : {lbFileVersion, lbWebVersion})
        label->adjustSize();

    const QString home = Settings::HomeAddress();
    // Both colours are the same, so this link does not change under the mouse.
    Label3 = new TLinkLabel(home, this, false, QColor(0, 0, 255), QColor(0, 0, 255));
    Label3->move(176, 208);
    connect(Label3, &TLinkLabel::clicked, this, [home] { OpenAddress(home); });

    btnClose = new QPushButton("Закрыть", this);
    btnClose->setGeometry(352, 264, 75, 25);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // For a main window of 800 by 600 at (100, 100) the centre is (499, 399); less the 454 by 314
    // window's own centre (226, 156), that gives (273, 243).
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget does not close on Escape by itself as a QDialog does.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
