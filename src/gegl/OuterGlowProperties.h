// The operation's properties in GEGL's property list form, read only by gegl-op.h, which
// includes it once for each thing it makes of them (OuterGlowOperation.cpp includes gegl-op.h).
#ifdef GEGL_PROPERTIES

// Each decimal's range and default, and the colour's default, are the module's declarations, read
// when GEGL first makes the class (the module is open by then: the type is registered only if so).
property_double (blur, geglglow::DeclaredLabel ("blur"), geglglow::DeclaredDefault ("blur"))
  description (geglglow::Help ("blur"))
  value_range (geglglow::DeclaredMinimum ("blur"), geglglow::DeclaredMaximum ("blur"))
property_double (intensity, geglglow::DeclaredLabel ("intensity"), geglglow::DeclaredDefault ("intensity"))
  description (geglglow::Help ("intensity"))
  value_range (geglglow::DeclaredMinimum ("intensity"), geglglow::DeclaredMaximum ("intensity"))
property_color (color, geglglow::DeclaredLabel ("color"), geglglow::DeclaredColour ("color"))
  description (geglglow::Help ("color"))
property_boolean (composite, "Composite", TRUE)
  description ("The layer over its glow (straight-alpha over); off gives the glow alone")

#endif
