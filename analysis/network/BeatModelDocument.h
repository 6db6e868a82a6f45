#pragma once

#include <cstddef>

namespace tarvo
{
/** The network model document that the analysis reads at construction
    (BeatNetworkModel::read): the trained model of analysis/data/beat_model.json,
    or, until that file exists, a placeholder of the same form with untrained
    weights that tools/model/make_placeholder_model.py generates at build time.
    NUL-terminated. */
extern const char beatModelJson[];

/** The document's length in characters, without the terminating NUL. */
extern const std::size_t beatModelJsonLength;
} // namespace tarvo
