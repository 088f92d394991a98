// A window's presenter is the one its platform made, alone in this file:
// the tests' library defines WindowPresenter again (../testing/), and its
// definition is the one the test programs link.
#include "State.h"

namespace backend {

std::unique_ptr<TPresenter> WindowPresenter(SDL_Window* /*window*/,
                                            std::unique_ptr<TPresenter> made) {
  return made;
}

}  // namespace backend
