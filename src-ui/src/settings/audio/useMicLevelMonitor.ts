import { useCallback, useEffect, useRef, useState } from "react";
import { getCurrentWindow } from "../../bridge";
import { ANALYSER_FFT_SIZE, ANALYSER_SMOOTHING, INITIAL_MIC_LEVEL_STATE, micLevelStep } from "./micLevel";

// What one start of the monitor holds; released as a whole.
interface MonitorResources {
  stream?: MediaStream;
  context?: AudioContext;
  source?: MediaStreamAudioSourceNode;
  analyser?: AnalyserNode;
  frame?: number;
}

function release(held: MonitorResources): void {
  if (held.frame !== undefined) cancelAnimationFrame(held.frame);
  held.source?.disconnect();
  held.analyser?.disconnect();
  held.stream?.getTracks().forEach((track) => track.stop());
  held.context?.close().catch(() => undefined);
}

// The device whose label is the name, else the first whose label contains it (any case).
export function matchInputDevice(devices: readonly MediaDeviceInfo[], name: string): string | undefined {
  const inputs = devices.filter((device) => device.kind === "audioinput");
  const lower = name.toLowerCase();
  return (inputs.find((device) => device.label === name) ?? inputs.find((device) => device.label.toLowerCase().includes(lower)))
    ?.deviceId;
}

// Present until the framework first answers, then as the focus notifications say. The question
// is asked once the listener is in place: a change before that would reach no listener.
function useWindowFocus(): boolean {
  const [focused, setFocused] = useState(true);
  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    const window = getCurrentWindow();
    const ask = () =>
      window
        .isFocused()
        .then((answer) => live && setFocused(answer))
        .catch(() => undefined);
    window
      .onFocusChanged((next) => live && setFocused(next))
      .then((stop) => (live ? (unlisten = stop) : stop()))
      .catch(() => undefined)
      .then(ask);
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
  return focused;
}

function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState === "visible");
  useEffect(() => {
    const follow = () => setVisible(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", follow);
    return () => document.removeEventListener("visibilitychange", follow);
  }, []);
  return visible;
}

export function useMicLevelMonitor(microphone: string, hasPermission: boolean) {
  const [micInputLevel, setLevel] = useState(0);
  const [micMonitorError, setError] = useState<string | null>(null);
  const focused = useWindowFocus();
  const visible = usePageVisible();
  const running = hasPermission && focused && visible;
  const generation = useRef(0);
  const resources = useRef<MonitorResources | null>(null);

  const stop = useCallback(() => {
    generation.current += 1;
    if (resources.current) release(resources.current);
    resources.current = null;
  }, []);

  const start = useCallback(
    async (name: string) => {
      setError(null);
      setLevel(0);
      stop();
      const mine = ++generation.current;
      const stale = () => generation.current !== mine;
      const media = navigator.mediaDevices;
      if (!media?.getUserMedia) {
        setError("Live microphone meter is not available on this system.");
        return;
      }
      const held: MonitorResources = {};
      try {
        let deviceId: string | undefined;
        if (name !== "default") {
          const devices = await media.enumerateDevices().catch(() => []);
          if (stale()) return;
          deviceId = matchInputDevice(devices, name);
        }
        held.stream = await media.getUserMedia({
          audio: {
            echoCancellation: false,
            noiseSuppression: false,
            autoGainControl: false,
            ...(deviceId ? { deviceId: { exact: deviceId } } : {}),
          },
        });
        if (stale()) return release(held);
        held.context = new AudioContext();
        if (held.context.state === "suspended") await held.context.resume().catch(() => undefined);
        if (stale()) return release(held);
        held.source = held.context.createMediaStreamSource(held.stream);
        held.analyser = held.context.createAnalyser();
        held.analyser.fftSize = ANALYSER_FFT_SIZE;
        held.analyser.smoothingTimeConstant = ANALYSER_SMOOTHING;
        held.source.connect(held.analyser);
        resources.current = held;

        const samples = new Uint8Array(ANALYSER_FFT_SIZE);
        let state = INITIAL_MIC_LEVEL_STATE;
        const frame = () => {
          if (stale()) return;
          held.analyser!.getByteTimeDomainData(samples);
          state = micLevelStep(samples, state);
          setLevel(state.level);
          held.frame = requestAnimationFrame(frame);
        };
        held.frame = requestAnimationFrame(frame);
      } catch (error) {
        console.error("Failed to start microphone monitor:", error);
        release(held);
        if (stale()) return;
        setError("Microphone monitor unavailable. Check permission and selected device.");
        stop();
      }
    },
    [stop],
  );

  useEffect(() => {
    if (!running) {
      setLevel(0);
      stop();
      return;
    }
    void start(microphone);
    return stop;
  }, [running, microphone, start, stop]);

  return { micInputLevel, micMonitorError };
}
