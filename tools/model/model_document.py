"""Network model documents: the JSON form the analysis library embeds and reads.

The network is fixed: 320 features per frame in, three bidirectional LSTM
layers of 25 units (outputs of both directions concatenated, forward first),
then a per-frame dense layer with a softmax over 3 classes (beat, downbeat,
neither). A document carries the Keras architecture, a hash, the input and
output shapes, one test case (input frames and the outputs this module's own
forward pass computes for them) and the weights as base64 of little-endian
float32, split into chunks of 1024 characters.

Weights are given in Keras layout, in the order Keras's get_weights() returns
them for this model:

    for each of the 3 bidirectional layers:
        forward kernel (inputs, 100), forward recurrent kernel (25, 100), forward bias (100),
        backward kernel, backward recurrent kernel, backward bias
    dense kernel (50, 3), dense bias (3)

with the gates in the column order input, forget, cell, output.

    from model_document import write_model_document
    write_model_document("beat_model.json", model.get_weights(), test_features)
"""

import base64
import hashlib
import json

import numpy as np

NUM_FEATURES = 320
UNITS = 25
NUM_CLASSES = 3
NUM_LSTM_LAYERS = 3
CHUNK_LENGTH = 1024

INPUT_NAME = "input_1"
LSTM_LAYER_NAMES = ["bidirectional", "bidirectional_1", "bidirectional_2"]
DENSE_LAYER_NAME = "time_distributed"
# The entries of one bidirectional layer's trainable parameters, in get_weights() order.
LSTM_WEIGHT_KEYS = ("forward_weights", "forward_recurrent_weights", "forward_bias",
                    "backward_weights", "backward_recurrent_weights", "backward_bias")


def weight_shapes():
    """The Keras shape of every weight array, in get_weights() order."""
    shapes = []
    inputs = NUM_FEATURES
    for _ in range(NUM_LSTM_LAYERS):
        for _direction in ("forward", "backward"):
            shapes += [(inputs, 4 * UNITS), (UNITS, 4 * UNITS), (4 * UNITS,)]
        inputs = 2 * UNITS
    shapes += [(2 * UNITS, NUM_CLASSES), (NUM_CLASSES,)]
    return shapes


def checked_weights(weights):
    """The weights as float32 arrays; raises ValueError unless their number,
    shapes and values fit the network."""
    shapes = weight_shapes()
    if len(weights) != len(shapes):
        raise ValueError(f"expected {len(shapes)} weight arrays, got {len(weights)}")
    result = []
    for index, (array, shape) in enumerate(zip(weights, shapes)):
        array = np.asarray(array, dtype=np.float32)
        if array.shape != shape:
            raise ValueError(f"weight array {index} has shape {array.shape}, expected {shape}")
        if not np.all(np.isfinite(array)):
            raise ValueError(f"weight array {index} holds a value that is not finite")
        result.append(array)
    return result


# ---------------------------------------------------------------------------
# Forward pass, written from the layer equations in double precision.

def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def lstm(sequence, kernel, recurrent_kernel, bias):
    """h_t for every frame of sequence (frames, inputs), from h_0 = c_0 = 0:
        i = sigmoid(x W_i + h U_i + b_i)    f = sigmoid(x W_f + h U_f + b_f)
        g = tanh(x W_c + h U_c + b_c)       o = sigmoid(x W_o + h U_o + b_o)
        c_t = f * c_(t-1) + i * g           h_t = o * tanh(c_t)"""
    kernel = kernel.astype(np.float64)
    recurrent_kernel = recurrent_kernel.astype(np.float64)
    bias = bias.astype(np.float64)
    h = np.zeros(UNITS)
    c = np.zeros(UNITS)
    outputs = np.zeros((len(sequence), UNITS))
    for t, x in enumerate(sequence):
        z = x @ kernel + h @ recurrent_kernel + bias
        i = sigmoid(z[0:UNITS])
        f = sigmoid(z[UNITS:2 * UNITS])
        g = np.tanh(z[2 * UNITS:3 * UNITS])
        o = sigmoid(z[3 * UNITS:4 * UNITS])
        c = f * c + i * g
        h = o * np.tanh(c)
        outputs[t] = h
    return outputs


def predict(weights, features):
    """The network's output (frames, 3) for features (frames, 320)."""
    weights = checked_weights(weights)
    x = np.asarray(features, dtype=np.float64)
    if x.ndim != 2 or x.shape[1] != NUM_FEATURES:
        raise ValueError(f"features must have shape (frames, {NUM_FEATURES}), got {x.shape}")
    for layer in range(NUM_LSTM_LAYERS):
        forward = weights[6 * layer:6 * layer + 3]
        backward = weights[6 * layer + 3:6 * layer + 6]
        forward_outputs = lstm(x, *forward)
        # The backward direction reads the time-reversed sequence; its outputs
        # are reversed back so that row t belongs to frame t.
        backward_outputs = lstm(x[::-1], *backward)[::-1]
        x = np.concatenate([forward_outputs, backward_outputs], axis=1)
    logits = x @ weights[-2].astype(np.float64) + weights[-1].astype(np.float64)
    logits -= logits.max(axis=1, keepdims=True)
    exponentials = np.exp(logits)
    return exponentials / exponentials.sum(axis=1, keepdims=True)


# ---------------------------------------------------------------------------
# The document.

def encode_floats(values):
    """Base64 of the values as little-endian float32, in chunks of 1024 characters."""
    text = base64.b64encode(np.asarray(values, dtype="<f4").tobytes()).decode("ascii")
    return [text[start:start + CHUNK_LENGTH] for start in range(0, len(text), CHUNK_LENGTH)] or [""]


def lstm_config(name):
    return {
        "name": name,
        "trainable": True,
        "dtype": "float32",
        "return_sequences": True,
        "return_state": False,
        "go_backwards": False,
        "stateful": False,
        "unroll": False,
        "time_major": False,
        "units": UNITS,
        "activation": "tanh",
        "recurrent_activation": "sigmoid",
        "use_bias": True,
        "kernel_initializer": {"class_name": "GlorotUniform", "config": {"seed": None}},
        "recurrent_initializer": {"class_name": "Orthogonal", "config": {"gain": 1.0, "seed": None}},
        "bias_initializer": {"class_name": "Zeros", "config": {}},
        "unit_forget_bias": True,
        "kernel_regularizer": None,
        "recurrent_regularizer": None,
        "bias_regularizer": None,
        "activity_regularizer": None,
        "kernel_constraint": None,
        "recurrent_constraint": None,
        "bias_constraint": None,
        "dropout": 0.0,
        "recurrent_dropout": 0.0,
        "implementation": 2,
    }


def dense_config():
    return {
        "name": "dense",
        "trainable": True,
        "dtype": "float32",
        "units": NUM_CLASSES,
        "activation": "softmax",
        "use_bias": True,
        "kernel_initializer": {"class_name": "GlorotUniform", "config": {"seed": None}},
        "bias_initializer": {"class_name": "Zeros", "config": {}},
        "kernel_regularizer": None,
        "bias_regularizer": None,
        "activity_regularizer": None,
        "kernel_constraint": None,
        "bias_constraint": None,
    }


def architecture():
    def fed_by(name):
        return [[[name, 0, 0, {}]]]

    layers = [{
        "class_name": "InputLayer",
        "config": {
            "batch_input_shape": [None, None, NUM_FEATURES],
            "dtype": "float32",
            "sparse": False,
            "ragged": False,
            "name": INPUT_NAME,
        },
        "name": INPUT_NAME,
        "inbound_nodes": [],
    }]
    previous = INPUT_NAME
    lstm_names = ["lstm", "lstm_1", "lstm_2"]
    for name, lstm_name in zip(LSTM_LAYER_NAMES, lstm_names):
        layers.append({
            "class_name": "Bidirectional",
            "config": {
                "name": name,
                "trainable": True,
                "dtype": "float32",
                "layer": {"class_name": "LSTM", "config": lstm_config(lstm_name)},
                "merge_mode": "concat",
            },
            "name": name,
            "inbound_nodes": fed_by(previous),
        })
        previous = name
    layers.append({
        "class_name": "TimeDistributed",
        "config": {
            "name": DENSE_LAYER_NAME,
            "trainable": True,
            "dtype": "float32",
            "layer": {"class_name": "Dense", "config": dense_config()},
        },
        "name": DENSE_LAYER_NAME,
        "inbound_nodes": fed_by(previous),
    })
    return {
        "backend": "tensorflow",
        "class_name": "Functional",
        "config": {
            "name": "sequential",
            "layers": layers,
            "input_layers": [[INPUT_NAME, 0, 0]],
            "output_layers": [[DENSE_LAYER_NAME, 0, 0]],
        },
        "keras_version": "2.8.0",
    }


def trainable_params(weights):
    params = {}
    for layer, name in enumerate(LSTM_LAYER_NAMES):
        arrays = weights[6 * layer:6 * layer + 6]
        params[name] = {key: encode_floats(array) for key, array in zip(LSTM_WEIGHT_KEYS, arrays)}
    # The reader requires these two one-float entries and ignores their values;
    # they hold the rank of the wrapped layer's input and output per frame.
    params[DENSE_LAYER_NAME] = {
        "weights": encode_floats(weights[-2]),
        "bias": encode_floats(weights[-1]),
        "td_input_len": encode_floats([1.0]),
        "td_output_len": encode_floats([1.0]),
    }
    return params


def build_document(weights, test_input, test_output=None):
    """The document as a dict. Its test case holds test_output, the outputs the
    training framework computed for test_input, or else those of predict()."""
    weights = checked_weights(weights)
    test_input = np.asarray(test_input, dtype=np.float32)
    if test_input.ndim != 2 or test_input.shape[1] != NUM_FEATURES or len(test_input) == 0:
        raise ValueError(f"the test input must have shape (frames >= 1, {NUM_FEATURES}), got {test_input.shape}")
    if test_output is None:
        test_output = predict(weights, test_input)
    test_output = np.asarray(test_output, dtype=np.float32)
    if test_output.shape != (len(test_input), NUM_CLASSES):
        raise ValueError(f"the test output must have shape ({len(test_input)}, {NUM_CLASSES}), "
                         f"got {test_output.shape}")

    model = architecture()
    digest = hashlib.sha256(json.dumps(model, sort_keys=True).encode("ascii"))
    for array in weights:
        digest.update(array.astype("<f4").tobytes())

    return {
        "architecture": model,
        "hash": digest.hexdigest(),
        "image_data_format": "channels_last",
        "input_shapes": [[None, NUM_FEATURES]],
        "output_shapes": [[None, NUM_CLASSES]],
        "tests": [{
            "inputs": [{"shape": list(test_input.shape), "values": encode_floats(test_input)}],
            "outputs": [{"shape": list(test_output.shape), "values": encode_floats(test_output)}],
        }],
        "trainable_params": trainable_params(weights),
    }


def document_weights(document):
    """The weight arrays of a document (as build_document makes it), in get_weights()
    order; raises ValueError unless they fit the network."""
    params = document["trainable_params"]
    chunks = [params[name][key] for name in LSTM_LAYER_NAMES for key in LSTM_WEIGHT_KEYS]
    chunks += [params[DENSE_LAYER_NAME]["weights"], params[DENSE_LAYER_NAME]["bias"]]
    weights = []
    for values, shape in zip(chunks, weight_shapes()):
        array = np.frombuffer(base64.b64decode("".join(values)), dtype="<f4").copy()
        if array.size != int(np.prod(shape)):
            raise ValueError(f"a weight array of shape {shape} holds {array.size} values")
        weights.append(array.reshape(shape))
    return checked_weights(weights)


def render(document):
    """Two-space indent, keys in the order built, CR LF line ends."""
    return json.dumps(document, indent=2).replace("\n", "\r\n")


def write_model_document(path, weights, test_input, test_output=None):
    """Writes the document for weights (Keras layout) with a test case over test_input (frames, 320)."""
    text = render(build_document(weights, test_input, test_output))
    with open(path, "w", encoding="ascii", newline="") as output:
        output.write(text)
