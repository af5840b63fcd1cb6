#!/usr/bin/env python3
"""Evaluates an ONNX model written by tarn export --onnx with numpy alone.

    onnx_eval.py MODEL.onnx INPUTS.txt

INPUTS.txt holds one pattern per line, its values separated by blanks. All
patterns go through the model as one batch, in float32; one line of output
values ("%.9g") is printed per pattern. Only the operators tarn writes are
known; any other ends the script with an error, as does a model whose
input or output is not the float tensor [N, width] tarn writes.
"""
import sys

import numpy as np
import onnx
from onnx import numpy_helper


def sigmoid(x):
    # 1 / (1 + e^-x) through e = e^-|x|, which never overflows float32.
    e = np.exp(-np.abs(x))
    return np.where(x >= 0, np.float32(1) / (np.float32(1) + e), e / (np.float32(1) + e))


OPERATORS = {
    "Add": lambda a, b: a + b,
    "Sub": lambda a, b: a - b,
    "Mul": lambda a, b: a * b,
    "Div": lambda a, b: a / b,
    "MatMul": lambda a, b: a @ b,
    "Sigmoid": lambda x: sigmoid(x),
}


def width_of(value):
    tensor = value.type.tensor_type
    if tensor.elem_type != onnx.TensorProto.FLOAT:
        sys.exit(f"{value.name} is not a float tensor")
    dims = tensor.shape.dim
    if len(dims) != 2 or dims[0].dim_param != "N" or dims[1].dim_value <= 0:
        sys.exit(f"{value.name} is not of shape [N, width]")
    return dims[1].dim_value


def evaluate(model, inputs):
    graph = model.graph
    if [v.name for v in graph.input] != ["inputs"] or [v.name for v in graph.output] != ["outputs"]:
        sys.exit("the graph does not have the input 'inputs' and the output 'outputs'")
    if inputs.shape[1] != width_of(graph.input[0]):
        sys.exit(f"the patterns have {inputs.shape[1]} values, the model takes {width_of(graph.input[0])}")
    values = {t.name: numpy_helper.to_array(t).astype(np.float32) for t in graph.initializer}
    values["inputs"] = inputs
    # The nodes of an ONNX graph are in topological order.
    for node in graph.node:
        if node.domain not in ("", "ai.onnx") or node.op_type not in OPERATORS:
            sys.exit(f"unknown operator {node.domain}:{node.op_type}")
        if node.attribute:
            sys.exit(f"{node.op_type} has attributes, which this evaluator does not know")
        operands = [values[name] for name in node.input]
        (output,) = node.output
        values[output] = np.asarray(OPERATORS[node.op_type](*operands), dtype=np.float32)
    outputs = values["outputs"]
    if outputs.shape != (inputs.shape[0], width_of(graph.output[0])):
        sys.exit(f"the outputs have the shape {outputs.shape}")
    return outputs


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: onnx_eval.py MODEL.onnx INPUTS.txt")
    model = onnx.load(sys.argv[1])
    with open(sys.argv[2]) as text:
        rows = [[float(v) for v in line.split()] for line in text if line.strip()]
    inputs = np.array(rows, dtype=np.float32)
    for row in evaluate(model, inputs):
        print(" ".join(f"{float(v):.9g}" for v in row))


if __name__ == "__main__":
    main()
