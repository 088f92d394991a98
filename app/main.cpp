// Program entry: no arguments, no settings; the pictures are read from the
// current directory.
#include <cstdio>
#include <exception>

#include "EmbeddedResources.h"
#include "Resources.h"
#include "Unit1.h"

int main(int /*argc*/, char** argv) {
  SetResourceTable(EmbeddedResources());
  TApplication application(argv[0] ? argv[0] : "titlescreen");
  try {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const std::exception& e) {
    // Only a window system that cannot open a window ends up here.
    Application->ShowException(e);
    return 1;
  }
  return 0;
}
