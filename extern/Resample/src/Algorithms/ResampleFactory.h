#pragma once

#include "Algorithms/CResampleBase.h"

/** Engine kinds of createResampleInstance and createResampler. */
constexpr int resampleKindFloat = 0;
constexpr int resampleKindInt = 1;

/** Builds and initialises an engine of the given kind (resampleKindFloat or
    resampleKindInt) into *engine, which is set to null first.

    Returns resampleInvalidArgument for another kind or for sizes the engine
    cannot hold (fewer than one channel, a negative block size, buffers beyond
    the int range). When init reports a failure the engine is destroyed,
    *engine stays null and init's status is returned. Raises std::bad_alloc
    when memory runs out, after releasing the partly built engine. */
int createResampleInstance (CResampleBase** engine, int kind, int interpolatorLength, int blockSize, int numChannels);

/** As createResampleInstance (same statuses), but first refuses interpolator
    lengths outside 1 ... 120 with resampleInvalidArgument, leaving *engine alone. */
int createResampler (CResampleBase** engine, int interpolatorLength, int blockSize, int numChannels, int kind);

/** Destroys the engine in *engine, if any, and sets *engine to null; returns resampleOk. */
int destroyResampler (CResampleBase** engine);
