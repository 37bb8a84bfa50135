// The product monogram; decoration only.
export function SidebarLogo() {
  return (
    <div className="fjordline-sidebar-logo" aria-hidden="true">
      <svg className="fjordline-sidebar-logo-svg" viewBox="0 0 46 46" aria-hidden="true" focusable="false">
        <text
          x="23"
          y="23"
          textAnchor="middle"
          dominantBaseline="central"
          fontFamily="Menlo, Consolas, monospace"
          fontWeight="bold"
          fontSize="20"
        >
          <tspan fill="#ffffff">V</tspan>
          <tspan fill="#ea580c">R</tspan>
        </text>
      </svg>
    </div>
  );
}
