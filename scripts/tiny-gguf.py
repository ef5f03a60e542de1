#!/usr/bin/env python3
"""Writes a tiny language model in GGUF form for the AI end-to-end check:
a two-layer llama-architecture network with random weights, the tokenizer
copied from a vocabulary-only GGUF file, and a ChatML chat template. It is
a few MB, loads in a moment and writes nonsense, which is all the check
needs from it.

Usage: tiny-gguf.py VOCAB.gguf OUT.gguf
"""
import random
import struct
import sys

ALIGNMENT = 32
F32, F16 = 0, 1
T_UINT32, T_FLOAT32, T_STRING, T_ARRAY, T_UINT64 = 4, 6, 8, 9, 10
SCALAR_SIZES = {0: 1, 1: 1, 2: 2, 3: 2, 4: 4, 5: 4, 6: 4, 7: 1, 10: 8, 11: 8, 12: 8}

CHATML = ("{% for message in messages %}{{'<|im_start|>' + message['role'] + '\n' + message['content'] + "
          "'<|im_end|>' + '\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\n' }}{% endif %}")

N_EMBD, N_HEAD, N_FF, N_LAYER = 64, 4, 128, 2


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        value = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return value[0]

    def string(self):
        n = self.take("Q")
        s = self.data[self.at:self.at + n]
        self.at += n
        return s.decode("utf-8")

    def skip_value(self, kind):
        if kind == T_STRING:
            self.string()
        elif kind == T_ARRAY:
            inner, count = self.take("I"), self.take("Q")
            if inner in SCALAR_SIZES:
                self.at += SCALAR_SIZES[inner] * count
            else:
                for _ in range(count):
                    self.skip_value(inner)
        else:
            self.at += SCALAR_SIZES[kind]


def tokenizer_entries(path):
    """The tokenizer's key-value entries of a GGUF file, as raw bytes."""
    r = Reader(open(path, "rb").read())
    if r.data[:4] != b"GGUF":
        sys.exit(f"{path}: not a GGUF file")
    r.at = 4
    r.take("I")  # version
    r.take("Q")  # tensors
    count = r.take("Q")
    entries, vocab_size = [], None
    for _ in range(count):
        start = r.at
        key = r.string()
        kind = r.take("I")
        if key == "tokenizer.ggml.tokens":
            vocab_size = struct.unpack_from("<Q", r.data, r.at + 4)[0]
        r.skip_value(kind)
        if key.startswith("tokenizer.") and key != "tokenizer.chat_template":
            entries.append(r.data[start:r.at])
    if vocab_size is None:
        sys.exit(f"{path}: no tokenizer.ggml.tokens")
    return entries, vocab_size


def gguf_string(s):
    b = s.encode("utf-8")
    return struct.pack("<Q", len(b)) + b


def kv(key, kind, value):
    out = gguf_string(key) + struct.pack("<I", kind)
    if kind == T_STRING:
        return out + gguf_string(value)
    return out + struct.pack({T_UINT32: "<I", T_FLOAT32: "<f", T_UINT64: "<Q"}[kind], value)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    vocab_path, out_path = sys.argv[1], sys.argv[2]
    tokenizer, n_vocab = tokenizer_entries(vocab_path)
    rng = random.Random(20261215)

    tensors = [("token_embd.weight", [N_EMBD, n_vocab], F16), ("output_norm.weight", [N_EMBD], F32)]
    for i in range(N_LAYER):
        p = f"blk.{i}."
        tensors += [
            (p + "attn_norm.weight", [N_EMBD], F32),
            (p + "attn_q.weight", [N_EMBD, N_EMBD], F16),
            (p + "attn_k.weight", [N_EMBD, N_EMBD], F16),
            (p + "attn_v.weight", [N_EMBD, N_EMBD], F16),
            (p + "attn_output.weight", [N_EMBD, N_EMBD], F16),
            (p + "ffn_norm.weight", [N_EMBD], F32),
            (p + "ffn_gate.weight", [N_EMBD, N_FF], F16),
            (p + "ffn_up.weight", [N_EMBD, N_FF], F16),
            (p + "ffn_down.weight", [N_FF, N_EMBD], F16),
        ]

    meta = [
        kv("general.architecture", T_STRING, "llama"),
        kv("general.name", T_STRING, "scribolta-e2e-tiny"),
        kv("general.alignment", T_UINT32, ALIGNMENT),
        kv("llama.context_length", T_UINT32, 8192),
        kv("llama.embedding_length", T_UINT32, N_EMBD),
        kv("llama.block_count", T_UINT32, N_LAYER),
        kv("llama.feed_forward_length", T_UINT32, N_FF),
        kv("llama.attention.head_count", T_UINT32, N_HEAD),
        kv("llama.attention.head_count_kv", T_UINT32, N_HEAD),
        kv("llama.attention.layer_norm_rms_epsilon", T_FLOAT32, 1e-5),
        kv("llama.rope.dimension_count", T_UINT32, N_EMBD // N_HEAD),
        kv("tokenizer.chat_template", T_STRING, CHATML),
    ] + tokenizer

    infos, blobs, offset = [], [], 0
    for name, dims, kind in tensors:
        count = 1
        for d in dims:
            count *= d
        if len(dims) == 1:
            blob = struct.pack(f"<{count}f", *([1.0] * count))
        else:
            values = [rng.uniform(-0.05, 0.05) for _ in range(count)]
            blob = struct.pack(f"<{count}{'e' if kind == F16 else 'f'}", *values)
        infos.append(gguf_string(name) + struct.pack("<I", len(dims)) +
                     b"".join(struct.pack("<Q", d) for d in dims) + struct.pack("<IQ", kind, offset))
        blob += b"\0" * (-len(blob) % ALIGNMENT)
        blobs.append(blob)
        offset += len(blob)

    head = b"GGUF" + struct.pack("<IQQ", 3, len(tensors), len(meta)) + b"".join(meta) + b"".join(infos)
    head += b"\0" * (-len(head) % ALIGNMENT)
    with open(out_path, "wb") as f:
        f.write(head)
        for blob in blobs:
            f.write(blob)


if __name__ == "__main__":
    main()
