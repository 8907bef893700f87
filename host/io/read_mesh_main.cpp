// fxhost-read-mesh: the process in which fxhost reads a mesh file
// (mesh_reader_process.h). Installed beside fxhost; not a command of its own.
#include "host/io/mesh_import.h"

int main(int argc, char** argv) { return fxhost::meshReaderMain(argc, argv, fxhost::importMeshStream); }
