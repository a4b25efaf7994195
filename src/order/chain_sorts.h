// The two ways a chain of ranked entries is sorted stably by rank, apart from the
// merges: insertion, cheap where each entry moves a few places, and a radix sort.
#pragma once

#include <cstddef>

#include "order/ranked_entry.h"

namespace kestrune {

// Insertion sort of one chain, stopped once its moves pass `budget`; false then.
// What it leaves is the chain's start stably sorted and the rest as it was.
bool insert_within(RankedEntry* chain, std::size_t length, std::size_t budget);

// A stable sort of one chain by rank, by way of `scratch` as long: the elements
// dealt by one digit of their ranks at a time, the lowest first, each deal keeping
// the order of the one before (a radix sort), as many digits as the largest rank
// has.
void radix_sort(RankedEntry* chain, std::size_t length, RankedEntry* scratch);

}  // namespace kestrune
