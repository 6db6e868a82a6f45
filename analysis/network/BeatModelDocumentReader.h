#pragma once

#include <iosfwd>
#include <memory>

namespace tarvo::detail
{
struct BeatNetworkParameters;

/** Reads a whole model document (Keras architecture and base64 weights, see
    tools/model/model_document.py) and checks it against the network's form
    completely, so that the prediction needs no further checks.

    Throws std::runtime_error, its text starting "Model document: " and naming
    the place of the fault, when the text is not JSON or holds anything the
    form does not allow: another layer chain, class, activation or shape, a
    missing or unexpected key, a wrong float count, malformed base64 or a value
    that is not finite. */
std::unique_ptr<BeatNetworkParameters> readBeatModelDocument (std::istream& document);
} // namespace tarvo::detail
