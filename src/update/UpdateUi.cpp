/*
 * Connects the main window's update panel to the update worker: FormUpdateSink turns each posted
 * change into a widget call on TForm1, and the form's update slots hand that sink to the free
 * functions. ConnectUpdate must run first, as it creates the sink they pass.
 */
#include "app/TForm1.h"
#include "update/TFTPThread.h"
#include "update/UpdateSink.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
// The update panel of the window as the update worker's changes reach it.
class FormUpdateSink : public UpdateSink {
public:
    explicit FormUpdateSink(TForm1 *form) : UpdateSink(form), FForm(form) {}

    void SetUpdateLabel(int line, const QString &text) override
    {
        QLabel *labels[] = {FForm->UpdateLabel1, FForm->UpdateLabel2, FForm->UpdateLabel3, FForm->UpdateLabel4};
        // Lines outside 1..4 are ignored; adjustSize lets the label grow to fit its new text.
        if (line >= 1 && line <= 4) {
            labels[line - 1]->setText(text);
            labels[line - 1]->adjustSize();
        }
    }
    void SetUpdatePanelHeight(int height) override { FForm->UpdatePanel->resize(FForm->UpdatePanel->width(), height); }
    void SetUpdateBtnTop(int top) override { FForm->UpdateBtn->move(FForm->UpdateBtn->x(), top); }
    void SetUpdatePanelVisible(bool visible) override
    {
        FForm->UpdatePanel->setVisible(visible);
        // Raised so the shown panel lies above its sibling widgets.
        if (visible)
            FForm->UpdatePanel->raise();
    }
    void SetUpdateBtnEnabled(bool enabled) override { FForm->UpdateBtn->setEnabled(enabled); }
    void StartCloseTimer() override { FForm->CloseTimer->start(); }
    void RepaintNow() override { FForm->repaint(); }
    QObject *LaunchOwner() override { return FForm; }

private:
    TForm1 *FForm;
};
} // namespace

void TForm1::CheckForUpdate()
{
    ::CheckForUpdate(FUpdateSink);
}

void TForm1::UpdateBtnClick()
{
    ::UpdateBtnClick(FUpdateSink);
}

void TForm1::ConnectUpdate()
{
    // The form is the sink's QObject parent, so the sink is deleted with it.
    FUpdateSink = new FormUpdateSink(this);
    // The labels show names from the update server: never as markup.
    for (QLabel *label : {UpdateLabel1, UpdateLabel2, UpdateLabel3, UpdateLabel4})
        label->setTextFormat(Qt::PlainText);
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { Guarded([this] { UpdateBtnClick(); }); });
}
