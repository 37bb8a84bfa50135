// Mounted beside a page's root as a hook point for performance tooling; it draws nothing and
// does no work of its own.
export function PerformanceMonitor(): null {
  return null;
}

export default PerformanceMonitor;
