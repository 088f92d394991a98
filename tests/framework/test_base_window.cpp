// The base window: double buffering is on before any create handler runs,
// and a description cannot switch it off.
#include <gtest/gtest.h>

#include "U_base.h"

namespace {

struct TProbeForm : TRK_form {
  explicit TProbeForm(TApplication* Owner) : TRK_form(Owner, Description()) {
    OnCreate = [this](TObject*) { BufferedInCreate = DoubleBuffered; };
  }
  static TFormDescription Description() {
    TFormDescription d;
    d.Caption = "Probe";
    d.ClientWidth = 20;
    d.ClientHeight = 10;
    return d;
  }
  bool BufferedInCreate = false;
};

TEST(BaseWindow, DoubleBufferingIsOnWhenTheCreateHandlerRuns) {
  TApplication app("probe");
  app.OnException = [](TObject*, const std::exception& e) { ADD_FAILURE() << e.what(); };
  TProbeForm* form = nullptr;
  app.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->BufferedInCreate);
  EXPECT_TRUE(form->DoubleBuffered);
}

}  // namespace
