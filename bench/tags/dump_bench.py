#!/usr/bin/python3
"""orvelin-tags dump against a TagLib reader doing the same work.

The corpus (1,950 files by default, a third each of MP3, FLAC and
APEv2-tagged files) is made of real encoder output a few minutes long:

- MP3 from lame of four kinds: CBR with an Info header, VBR with a Xing
  header, CBR without an Info header (-t) and VBR without a Xing header
  (-t), by default in the proportions 35:40:20:5 (--mp3-mix 7,8,4,1; a
  library's MP3s come from encoders that write the header, and VBR without
  one is rare); ID3v2.3 or 2.4 and ID3v1 tags, half of them with a front
  cover, an APEv2 tag on every fifth;
- FLAC with a Vorbis comment, half of them with a front cover;
- WavPack and Musepack files (half each) with an APEv2 tag, a quarter of
  them with a cover.

Every pass reads each file once with each tool, tags, pictures and audio
properties; a measurement is PASSES passes (ten by default, as in 1,950
files read ten times), alternating the tools, repeated REPEATS times. The
median CPU time (user + system) of each tool and their ratio are printed.

Before timing, both tools must agree on every file's artist, title and
number of pictures, and on its play time within 0.1 s, except for VBR MP3
without a Xing header: there TagLib only estimates from the first frame,
while ours counts every frame and must match the number of samples ffmpeg
decodes exactly. That count reads the whole file, so those files cost us
several times what they cost TagLib: --mp3-mix 1,1,1,1 shows the worst
case.

Usage: bench/tags/dump_bench.py BUILD_DIR [--files N] [--passes N]
       [--repeats N] [--corpus DIR] [--mp3-mix W,W,W,W]
(BUILD_DIR is a `cmake --preset bench` build, e.g. build/bench. --corpus
keeps the generated files in DIR and reuses them on the next run.)
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.flac import FLAC, Picture
from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TIT2, TPE1, TRCK, TXXX, TYER

GENRES = ["Rock", "Jazz", "Pop", "Blues", "Classical"]
LENGTHS = [151, 203, 262]  # seconds: every kind comes in these lengths
MP3_KINDS = {
    "cbr-info": ["-b", "192"],
    "vbr-xing": ["-V", "2"],
    "cbr-noinfo": ["-b", "128", "-t"],
    "vbr-noxing": ["-V", "4", "-t"],
}
VERSION = "3"  # bump when the corpus changes, so a kept one is rebuilt


def tool(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ffmpeg(*args):
    tool("ffmpeg", "-nostdin", "-v", "error", "-y", *args)


def decoded_samples(path):
    out = subprocess.run(f"ffmpeg -nostdin -v error -i '{path}' -ac 1 -f s16le - | wc -c", shell=True,
                         capture_output=True, text=True, check=True).stdout
    return int(out) // 2


def make_bases(folder):
    """Encoded files without tags, keyed by (kind, length)."""
    bases = {}
    for seconds in LENGTHS:
        # Music-like for the MP3 encoder: pink noise and a tone whose loudness
        # wanders, so that VBR frames vary.
        music = os.path.join(folder, f"music{seconds}.wav")
        ffmpeg("-f", "lavfi", "-i", f"anoisesrc=color=pink:amplitude=0.3:duration={seconds}", "-f", "lavfi", "-i",
               f"sine=frequency=330:duration={seconds}", "-filter_complex",
               "amix=inputs=2,volume='0.2+0.8*abs(sin(t/5))':eval=frame", "-ac", "2", "-ar", "44100", music)
        # Tones for the lossless encoders, which squeeze them to a few MB.
        tones = os.path.join(folder, f"tones{seconds}.wav")
        ffmpeg("-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-f", "lavfi", "-i",
               f"sine=frequency=554:duration={seconds}", "-filter_complex", "amix=inputs=2", "-ac", "2", "-ar",
               "44100", tones)
        for kind, options in MP3_KINDS.items():
            path = os.path.join(folder, f"{kind}-{seconds}.mp3")
            tool("lame", "--quiet", *options, music, path)
            bases[(kind, seconds)] = path
        flac = os.path.join(folder, f"flac-{seconds}.flac")
        tool("flac", "--silent", "-f", "-o", flac, tones)
        bases[("flac", seconds)] = flac
        wv = os.path.join(folder, f"wv-{seconds}.wv")
        tool("wavpack", "-q", "-y", tones, "-o", wv)
        bases[("wv", seconds)] = wv
        mpc = os.path.join(folder, f"mpc-{seconds}.mpc")
        tool("mpcenc", "--silent", "--overwrite", tones, mpc)
        bases[("mpc", seconds)] = mpc
        os.remove(music)
        os.remove(tones)
    cover = os.path.join(folder, "cover.jpg")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=500x500", "-frames:v", "1", "-q:v", "2", cover)
    with open(cover, "rb") as f:
        bases["cover"] = f.read()
    os.remove(cover)
    return bases


def tag_file(path, ext, i, cover):
    title, artist, album = f"Title {i}", f"Artist {i % 97}", f"Album {i % 31}"
    if ext == "mp3":
        tags = ID3()
        tags.add(TIT2(encoding=1, text=title))
        tags.add(TPE1(encoding=1, text=artist))
        tags.add(TALB(encoding=1, text=album))
        tags.add(TYER(encoding=0, text=str(1970 + i % 50)))
        tags.add(TCON(encoding=0, text=GENRES[i % len(GENRES)]))
        tags.add(COMM(encoding=1, lang="eng", desc="", text=f"Comment {i}"))
        tags.add(TRCK(encoding=0, text=f"{i % 20 + 1}/20"))
        tags.add(TXXX(encoding=1, desc="REPLAYGAIN_TRACK_GAIN", text="-6.50 dB"))
        if i % 2 == 0:
            tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="front", data=cover))
        tags.save(path, v1=2, v2_version=3 if i % 3 else 4)
        if i % 5 == 0:
            ape = APEv2()
            ape["Title"], ape["Artist"], ape["Catalog"] = title, artist, f"CAT-{i}"
            ape.save(path)
    elif ext == "flac":
        f = FLAC(path)
        f["TITLE"], f["ARTIST"], f["ALBUM"] = title, artist, album
        f["DATE"], f["GENRE"], f["TRACKNUMBER"] = str(1970 + i % 50), GENRES[i % len(GENRES)], str(i % 20 + 1)
        f["COMMENT"], f["REPLAYGAIN_TRACK_GAIN"] = f"Comment {i}", "-6.50 dB"
        if i % 2 == 0:
            p = Picture()
            p.type, p.mime, p.desc, p.data, p.width, p.height, p.depth = 3, "image/jpeg", "front", cover, 500, 500, 24
            f.add_picture(p)
        f.save()
    else:
        ape = APEv2()
        ape["Title"], ape["Artist"], ape["Album"] = title, artist, album
        ape["Year"], ape["Genre"], ape["Track"] = str(1970 + i % 50), GENRES[i % len(GENRES)], str(i % 20 + 1)
        ape["Comment"] = f"Comment {i}"
        if i % 4 == 0:
            ape["Cover Art (Front)"] = APEValue(b"cover.jpg\0" + cover, BINARY)
        ape.save(path)


def plan(count, mix):
    """(name, base key) of each file: a third each of MP3, FLAC and APEv2,
    the MP3 kinds in the proportions of mix."""
    kinds = [k for k, w in zip(MP3_KINDS, mix) for _ in range(w)]
    out = []
    for i in range(count):
        length = LENGTHS[(i // 3) % len(LENGTHS)]
        family = i % 3
        if family == 0:
            kind = kinds[(i // 3) % len(kinds)]
            ext = "mp3"
        elif family == 1:
            kind = ext = "flac"
        else:
            kind = ext = ("wv", "mpc")[(i // 3) % 2]
        out.append((f"{i:05d}-{kind}.{ext}", (kind, length)))
    return out


def make_corpus(folder, count, mix):
    """The files, and the samples ffmpeg decodes from each VBR MP3 without a
    Xing header. The untagged encoder output is kept in folder/bases and
    reused; the tagged copies are made anew when count or mix change."""
    stamp = os.path.join(folder, "corpus.json")
    wanted = {"version": VERSION, "count": count, "mix": list(mix)}
    files = plan(count, mix)
    saved = {}
    if os.path.exists(stamp):
        with open(stamp) as f:
            saved = json.load(f)
        if all(saved.get(k) == v for k, v in wanted.items()):
            return [(os.path.join(folder, n), tuple(k)) for n, k in files], saved["decoded"]
    bases_folder = os.path.join(folder, "bases")
    os.makedirs(bases_folder, exist_ok=True)
    bases_stamp = os.path.join(bases_folder, "bases.json")
    if os.path.exists(bases_stamp) and json.load(open(bases_stamp)).get("version") == VERSION:
        bases = {tuple(k.split("|")): os.path.join(bases_folder, v) for k, v in json.load(open(bases_stamp))["files"].items()}
        decoded = json.load(open(bases_stamp))["decoded"]
    else:
        made = make_bases(bases_folder)
        cover = made.pop("cover")
        with open(os.path.join(bases_folder, "cover.jpg"), "wb") as f:
            f.write(cover)
        decoded = {f"{k[0]}-{k[1]}": decoded_samples(p) for k, p in made.items() if k[0] == "vbr-noxing"}
        with open(bases_stamp, "w") as f:
            json.dump({"version": VERSION, "decoded": decoded,
                       "files": {f"{k[0]}|{k[1]}": os.path.basename(p) for k, p in made.items()}}, f)
        bases = {(k[0], str(k[1])): p for k, p in made.items()}
    with open(os.path.join(bases_folder, "cover.jpg"), "rb") as f:
        cover = f.read()
    for name in os.listdir(folder):
        if name != "bases":
            os.remove(os.path.join(folder, name))
    out = []
    for i, (name, key) in enumerate(files):
        path = os.path.join(folder, name)
        shutil.copyfile(bases[(key[0], str(key[1]))], path)
        tag_file(path, name.rsplit(".", 1)[1], i, cover)
        out.append((path, key))
    with open(stamp, "w") as f:
        json.dump({**wanted, "decoded": decoded}, f)
    return out, decoded


def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def summary(lines):
    """Per file: the first artist and title, the number of pictures and the audio."""
    out = {}
    for line in lines:
        d = json.loads(line)
        values = {}
        for e in d["entries"]:
            key = e["name"].upper()
            if key in ("ARTIST", "TITLE") and key not in values:
                values[key] = e["value"]
        out[d["file"]] = (values, len(d["pictures"]), d["audio"])
    return out


def check(files, decoded, ours, theirs):
    a = summary(subprocess.run(ours + [f for f, _ in files], capture_output=True, text=True).stdout.splitlines())
    b = summary(subprocess.run(theirs + [f for f, _ in files], capture_output=True, text=True).stdout.splitlines())
    if len(a) != len(files) or len(b) != len(files):
        sys.exit(f"a tool did not report every file: {len(a)} and {len(b)} of {len(files)}")
    estimated = []
    for path, (kind, length) in files:
        (va, pa, aa), (vb, pb, ab) = a[path], b[path]
        if (va, pa) != (vb, pb):
            sys.exit(f"{path} read differently: {va} {pa} / {vb} {pb}")
        if not aa.get("duration") or not ab.get("duration") or aa["sample_rate"] != ab["sample_rate"]:
            sys.exit(f"{path}: audio properties missing or different: {aa} / {ab}")
        if kind == "vbr-noxing":
            if aa["sample_count"] != decoded[f"{kind}-{length}"]:
                sys.exit(f"{path}: {aa['sample_count']} samples, the decoder gives {decoded[f'{kind}-{length}']}")
            estimated.append(abs(ab["duration"] - aa["duration"]))
        elif abs(aa["duration"] - ab["duration"]) > 0.1:
            sys.exit(f"{path}: play time {aa['duration']} against TagLib's {ab['duration']}")
    if estimated:
        print(f"VBR MP3 without Xing: ours exact, TagLib's estimate off by up to {max(estimated):.1f} s")


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=1950)
    parser.add_argument("--passes", type=int, default=10)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--corpus")
    parser.add_argument("--mp3-mix", default="7,8,4,1",
                        help="weights of CBR with Info, VBR with Xing, CBR without Info and VBR without Xing")
    args = parser.parse_args()
    mix = [int(w) for w in args.mp3_mix.split(",")]
    if len(mix) != len(MP3_KINDS) or min(mix) < 0 or sum(mix) == 0:
        sys.exit("--mp3-mix takes four weights, e.g. 1,1,1,1")
    ours = [os.path.join(args.build, "src/tags/cli/orvelin-tags"), "dump"]
    theirs = [os.path.join(args.build, "bench/tags/taglib-dump")]
    with tempfile.TemporaryDirectory(prefix="orvelin-tags-bench-") as scratch:
        files, decoded = make_corpus(args.corpus or scratch, args.files, mix)
        size = sum(os.path.getsize(f) for f, _ in files)
        kinds = {}
        for _, (kind, _) in files:
            kinds[kind] = kinds.get(kind, 0) + 1
        print(f"corpus: {len(files)} files, {size / 1e9:.2f} GB: " + ", ".join(f"{n} {k}" for k, n in kinds.items()))
        check(files, decoded, ours, theirs)
        paths = [f for f, _ in files]
        times = {"orvelin-tags dump": [], "taglib-dump": []}
        for _ in range(args.repeats):
            times["orvelin-tags dump"].append(sum(run(ours + paths) for _ in range(args.passes)))
            times["taglib-dump"].append(sum(run(theirs + paths) for _ in range(args.passes)))
    median = {k: statistics.median(v) for k, v in times.items()}
    reads = len(files) * args.passes
    for k, v in median.items():
        print(f"{k:18} {v:7.3f} s CPU for {reads} reads (median of {args.repeats})")
    print(f"ratio (ours / TagLib): {median['orvelin-tags dump'] / median['taglib-dump']:.2f}")


if __name__ == "__main__":
    main()
