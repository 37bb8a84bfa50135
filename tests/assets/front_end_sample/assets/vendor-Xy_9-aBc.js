export function vendor(){return "v"}
