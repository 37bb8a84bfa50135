import {
  BRIDGE_MISSING,
  bridgeRuntime,
  failureText,
  type BridgeChannel,
  type EventHandler,
  type UnlistenFn,
} from "./runtime";

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const runtime = bridgeRuntime();
  if (!runtime) throw BRIDGE_MISSING;
  try {
    return (await runtime.invoke(cmd, args)) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const runtime = bridgeRuntime();
  if (!runtime) throw BRIDGE_MISSING;
  try {
    return await runtime.listen(event, handler as EventHandler);
  } catch (reason) {
    throw failureText(reason);
  }
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  const runtime = bridgeRuntime();
  if (!runtime) throw BRIDGE_MISSING;
  try {
    await runtime.emit(event, payload);
  } catch (reason) {
    throw failureText(reason);
  }
}

export function channel<T>(handler: (message: T) => void): BridgeChannel<T> {
  const runtime = bridgeRuntime();
  if (!runtime) throw BRIDGE_MISSING;
  return runtime.channel(handler);
}

export function windowLabel(): string {
  return bridgeRuntime()?.label ?? "";
}
