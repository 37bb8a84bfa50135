// Mounted beside a page's root as a hook point for performance tooling; it draws nothing (an
// empty fragment) and does no work of its own.
export function PerformanceMonitor() {
  return <></>;
}

export default PerformanceMonitor;
