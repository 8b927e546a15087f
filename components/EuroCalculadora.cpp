#include "components/EuroCalculadora.h"

#include "platform/Exceptions.h"

struct TEuroCalcForm::Impl {};

TEuroCalcForm::TEuroCalcForm(nrv::TComponent* owner) : nrv::TForm(owner), d_(std::make_unique<Impl>()) {}

TEuroCalcForm::~TEuroCalcForm() = default;

void TEuroCalcForm::SetNumber(const QString&) {}

nrv::Currency TEuroCalcForm::Euro() const { return {}; }

nrv::Currency TEuroCalcForm::Pta() const { return {}; }

void TEuroCalcForm::FormKeyPress(QKeyEvent*, bool&) {}
