// Unit prgform: the progress window of the file copy component: the file
// being worked on, a bar from 0 to 100 and "Cancelar", which sets the modal
// result Cancel for the component to see at its next progress report.
#pragma once

#include "components/kestro_export.h"
#include "platform/Form.h"

class QLabel;
class QProgressBar;
class QPushButton;

class KESTRO_EXPORT TProgForm : public nrv::TForm {
    Q_OBJECT
public:
    explicit TProgForm(nrv::TComponent* owner);

    QLabel* Lfilename = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BCancelar = nullptr;
};
