#pragma once
// The about box: the program's picture, its file version and the service interface version it
// is built for, and a link to the maker's home page. Not modal; freed when closed, also by Esc.
#include <QWidget>

class QLabel;
class QPushButton;
class TLinkLabel;

class TfrmAbout : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* mainWindow);

    QLabel* Image1;
    QLabel* lbFileVersion;
    QLabel* lbWebVersion;
    TLinkLabel* Label3;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
