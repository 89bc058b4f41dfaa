#include "posting/PostingSystem.h"

namespace wadrin {

PostingSystem::PostingSystem(const Clock& clock, PostingView& view)
    : trace_(session_, clock),
      rates_(session_),
      charges_(session_, clock, rates_),
      run_(session_, trace_, rates_, charges_, view),
      trigger_(session_, clock, trace_, run_, view) {}

}  // namespace wadrin
