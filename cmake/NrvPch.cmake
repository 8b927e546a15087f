# Precompiled headers: the Qt and standard headers that nearly every file
# includes, compiled once per library instead of once per file. The
# project's own headers stay out, so that a change to one of them rebuilds
# only the files that include it.
set(NRV_PCH_HEADERS
  <algorithm> <cstdint> <functional> <memory> <optional> <vector>
  <QByteArray> <QDate> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QPointer>
  <QString> <QStringList> <QVariant>
  <QAction> <QApplication> <QDialog> <QGridLayout> <QHBoxLayout> <QKeyEvent>
  <QLabel> <QLineEdit> <QPushButton> <QVBoxLayout> <QWidget>)
# The tests add their frameworks (not QTest, whose content follows the Qt
# modules a program links, so one build of it could not serve every test).
set(NRV_TEST_PCH_HEADERS ${NRV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# nrv_precompile(<target> [TEST])
function(nrv_precompile target)
  set(_headers ${NRV_PCH_HEADERS})
  if(ARGV1 STREQUAL "TEST")
    set(_headers ${NRV_TEST_PCH_HEADERS})
  endif()
  # C++ only: the version notes are C.
  list(TRANSFORM _headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM _headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM _headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
