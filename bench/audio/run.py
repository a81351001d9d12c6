#!/usr/bin/env python3
"""Audio engine benchmarks against FFmpeg's own tools, in the same run.

1. Offline: a 5-minute 44.1 kHz MP3 decoded, through ten EQ bands, through
   the four effects and through both (orvelin-audio render) against the
   ffmpeg command with the same chain of its own filters.
2. Real time: playing through SDL's dummy driver without effects, against
   ffplay on the same driver.
CPU time is user + system of the child process, the best of a few runs.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

CENTRES = [80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 16000]
GAINS = [4, 3, 2, 0, -1, 2, 3, 4, 5, 6]
MINUTES = 5


def child_cpu(cmd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def best(cmd, runs, env=None):
    return min(child_cpu(cmd, env) for _ in range(runs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--play", help="audio_play_cpu, for the real-time part (skipped without it)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--play-seconds", type=float, default=10)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        mp3 = os.path.join(tmp, "bench.mp3")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"anoisesrc=d={MINUTES * 60}:c=pink:a=0.3:r=44100", "-f", "lavfi", "-i",
                        f"sine=f=440:d={MINUTES * 60}:r=44100", "-filter_complex", "amix=inputs=2",
                        "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", mp3], check=True)
        seconds = MINUTES * 60.0

        # The same chain on both sides. The four effects with the DirectX
        # defaults the player uses, as near as FFmpeg's filters come: it has
        # no reverberation of its own, so four recirculating echoes at the
        # reverb's comb delays stand in for it.
        eq = ",".join(f"equalizer=f={f}:t=o:w={5 / 12:.4f}:g={g}" for f, g in zip(CENTRES, GAINS))
        fx = ("chorus=0.5:0.9:16:0.25:1.1:2,"
              "aecho=0.8:0.9:500:0.5,"
              "flanger=delay=2:depth=2:regen=-50:width=50:speed=0.25,"
              "aecho=0.8:0.7:45|53|64|76:0.45|0.4|0.35|0.3")
        cases = [
            ("decoding alone", [], None),
            ("ten equalizer bands", ["--eq", ",".join(map(str, GAINS))], eq),
            ("the four effects", ["--fx", "chorus,echo,flanger,reverb"], fx),
            ("all together", ["--eq", ",".join(map(str, GAINS)), "--fx", "chorus,echo,flanger,reverb"], eq + "," + fx),
        ]
        print(f"offline, {MINUTES} min 192 kbit/s MP3: CPU seconds, best of {args.runs}")
        print(f"  {'chain':22} {'orvelin-audio':>14} {'ffmpeg':>8} {'ratio':>7}  (goal <= 1.00)")
        together = 0.0
        for name, ours_args, af in cases:
            ours = best([args.tool, "render", mp3, "-"] + ours_args, args.runs)
            peer = best(["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", mp3]
                        + (["-af", af] if af else []) + ["-c:a", "pcm_f32le", "-f", "null", "-"], args.runs)
            together = ours / peer
            print(f"  {name:22} {ours:12.3f} s {peer:6.3f} s {ours / peer:6.2f}x   {seconds / ours:6.0f} x real time")
        print(f"  all together: orvelin-audio / ffmpeg = {together:.2f}  (goal <= 1)")

        if not args.play:
            return 0
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        n = args.play_seconds
        out = subprocess.run([args.play, mp3, str(n)], check=True, env=env,
                             stdout=subprocess.PIPE, text=True).stdout.split()
        used, elapsed, played = map(float, out)
        peer_play = child_cpu(["ffplay", "-nodisp", "-autoexit", "-loglevel", "error", "-t", str(n), mp3], env)
        print(f"real time through SDL's dummy driver, {n:.0f} s, no effects")
        print(f"  orvelin engine  cpu {used:7.3f} s over {elapsed:.1f} s wall ({played:.1f} s played): "
              f"{100 * used / elapsed:5.2f} % of one core  (goal < 2 %)")
        print(f"  ffplay          cpu {peer_play:7.3f} s: {100 * peer_play / n:5.2f} % of one core "
              f"(includes its start-up)")
        print(f"  ratio ffplay/orvelin  {peer_play / max(used, 1e-6):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
