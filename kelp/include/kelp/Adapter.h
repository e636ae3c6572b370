// A stage between two others: it consumes items of one kind from its
// queue and outputs items of another kind to the queues of later stages.
#pragma once

#include "kelp/Consumer.h"
#include "kelp/Producer.h"

namespace kelp {

template <typename In, typename Out>
class Adapter : public Consumer<In>, public Producer<Out> {
public:
    using Consumer<In>::Consumer;
};

}  // namespace kelp
