"""Reads a VRML file with VTK's importer and prints, per imported actor,
its point count, polygon count and surface area: a second reader, not ours."""
import sys

import vtk

window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
importer = vtk.vtkVRMLImporter()
importer.SetFileName(sys.argv[1])
importer.SetRenderWindow(window)
importer.Update()
actors = importer.GetRenderer().GetActors()
actors.InitTraversal()
for _ in range(actors.GetNumberOfItems()):
    data = actors.GetNextActor().GetMapper().GetInput()
    tri = vtk.vtkTriangleFilter()
    tri.SetInputData(data)
    tri.Update()
    area = 0.0
    out = tri.GetOutput()
    for c in range(out.GetNumberOfCells()):
        cell = out.GetCell(c)
        if cell.GetNumberOfPoints() == 3:
            p = [cell.GetPoints().GetPoint(k) for k in range(3)]
            area += vtk.vtkTriangle.TriangleArea(*p)
    print("ACTOR", data.GetNumberOfPoints(), data.GetNumberOfPolys(), repr(area))
