# Sourced by the recognition scripts, after they set root, build and tool (their name for
# messages): finds the build's programs and makes the generated model (of shape MODEL_SHAPE:
# small, the dimensions of the "small" q5_1 model, by default; or tiny) and the test audio of
# the given length on first use.
#   sets bench, make_model, whisper_cli, work, model; audio_of SECONDS prints the audio's path
env_file="$build/bench/recognition/programs.env"
[ -f "$env_file" ] || { echo "$tool: build the tree first (missing $env_file)" >&2; exit 1; }
bench="$(sed -n 's/^bench=//p' "$env_file")"
make_model="$(sed -n 's/^make_model=//p' "$env_file")"
whisper_cli="$(sed -n 's/^whisper_cli=//p' "$env_file")"
# whisper.cpp's own program is built on first use, into the cache that holds the build's libraries.
if [ ! -x "$whisper_cli" ]; then
  VELLORAN_VULKAN="$(sed -n 's/^whisper_vulkan=//p' "$env_file")" VELLORAN_CACHE_DIR="$(dirname "$(dirname "$(dirname "$whisper_cli")")")" \
    "$root/scripts/build-whisper" --cli >/dev/null
fi
for program in "$bench" "$make_model" "$whisper_cli"; do
  [ -x "$program" ] || { echo "$tool: $program is not built" >&2; exit 1; }
done
work="$build/bench/recognition/work"
mkdir -p "$work"
shape="${MODEL_SHAPE:-small}"
model="$work/$shape-shape.bin"
[ "$shape" = tiny ] || model="$work/small-shape-q5_1.bin"
[ -f "$model" ] || "$make_model" "$model" "$shape"

audio_of() {
  local file="$work/audio-${1}s.wav"
  [ -f "$file" ] || "$bench" --tone "$file" "$1" >&2
  echo "$file"
}
