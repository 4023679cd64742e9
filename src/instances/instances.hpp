#pragma once

// The instance subsystem: records, store, lookups, labels and the topics of the other
// instance modules.

#include "instances/labels.hpp"
#include "instances/lookup.hpp"
#include "instances/record.hpp"
#include "instances/store.hpp"
