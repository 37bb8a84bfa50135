import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Later utility classes win over earlier ones of the same property.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
