// The pictures alive, for the tests' leak checks: counted by the tests'
// own definition of a picture's making and freeing (CountedBitmaps.cpp).
#pragma once

// Pictures (TBitmap) made and not yet freed in the process.
long LiveBitmaps();
