// A workstation on a data directory, for tests that play more than one: a
// session of its own (network control directory dir + "Net/") with its
// database on dir, open. Header only: the programs that use it link the
// engine.
#pragma once

#include "engine/Database.h"
#include "engine/Session.h"

#include <QString>

#include <memory>

namespace nrvtest {

struct Puesto {
    explicit Puesto(const QString& dir, const QString& nombre = QStringLiteral("Otra")) : session(nombre)
    {
        session.setNetDir(dir + QStringLiteral("Net/"));
        session.setPrivateDir(dir);
        db = std::make_unique<eng::Database>(session, nombre);
        db->setParams({QStringLiteral("PATH=") + dir});
        db->open();
    }
    eng::Session session;
    std::unique_ptr<eng::Database> db;
};

} // namespace nrvtest
