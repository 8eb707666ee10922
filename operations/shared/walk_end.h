// How a walk over a file's rows in the order of its index ended, for the bodies that walk a whole file
// before they write (the offsets of a shuffle, the keys of a join).
#pragma once

enum class WalkEnd {
    kDone,           // every row asked for was walked
    kStopped,        // a stop was asked (the user, closing, the memory watch)
    kIndexMismatch,  // a segment's bytes do not hold the rows its index entry says
};
