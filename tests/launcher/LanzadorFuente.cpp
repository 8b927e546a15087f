// The launcher's logic, built into the test so that its dialogs can be
// scripted in process.
#include "launcher/Lanzador.cpp"
