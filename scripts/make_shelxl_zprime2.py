#!/usr/bin/env python3
"""The made-up SHELXL refinement of tests/data/shelxl-zprime2: 4-ethylbenzoic
acid, two molecules in the asymmetric unit of P 21/c, riding hydrogens at
SHELXL's AFIX distances and the methyl of molecule B disordered over two
sites (the ethyl turned by 180 degrees about C5B-C8B), free variable 2.

  make_shelxl_zprime2.py true.res start.res start.cif

The molecule is an RDKit conformer (MMFF94, seed 42); the two molecules are
placed by a seeded random search and a hill climb for the largest shortest
contact to every symmetry image (2.27 A, H...H). true.res is the model the
reflections are made from (FVAR 0.85 0.65); start.res the user's file
(positions moved by about 0.01 A, displacements 10 % larger, FVAR 0.85
0.55); start.cif the same model as start.res, the riding Uiso computed
here as 1.2 or 1.5 Ueq of the carrier. The reflections: Import2Zerna of
true.res, scripts/simulate_reflections.cpp to sin(theta)/lambda 0.75 (seed
7), intensities and sigmas times 3 written as HKLF 4 (3I4,2F8.2).
"""
import json
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from scipy.spatial import cKDTree
from scipy.spatial.transform import Rotation as R

m = Chem.AddHs(Chem.MolFromSmiles('OC(=O)c1ccc(CC)cc1'))
AllChem.EmbedMolecule(m, randomSeed=42)
AllChem.MMFFOptimizeMolecule(m)
X = m.GetConformer().GetPositions()
el = [a.GetSymbol() for a in m.GetAtoms()]
nb = {i: [n.GetIdx() for n in m.GetAtomWithIdx(i).GetNeighbors()] for i in range(len(el))}

# ---- packing: shortest contact to every image, random search then hill climb
X=X-X[:11].mean(0)
a,b,c,be=8.20,11.50,21.00,96.0
B=np.radians(be)
M=np.array([[a,0,c*np.cos(B)],[0,b,0],[0,0,c*np.sin(B)]])  # frac->cart (b unique)
Mi=np.linalg.inv(M)
ops=[(np.eye(3),np.zeros(3)),(np.diag([-1,1,-1]),np.array([0,.5,.5])),(-np.eye(3),np.zeros(3)),(np.diag([1,-1,1]),np.array([0,.5,.5]))]
# part-2 ethyl: rotate C9 and H's of C8,C9 by 180 deg about C5(6)->C8(7)
ax=X[7]-X[6]; ax/=np.linalg.norm(ax)
rot=R.from_rotvec(np.pi*ax)
eth=[8]+[h for h in nb[7] if el[h]=='H']+[h for h in nb[8] if el[h]=='H']
X2=X.copy(); X2[eth]=rot.apply(X[eth]-X[7])+X[7]
def place(q,t,XX): return (R.from_quat(q).apply(XX))@Mi.T+t
def mind(fa,fb,fb2):
    # all atoms of A, B, B-part2 as sets; intra-molecule pairs excluded
    mols=[fa,np.vstack([fb,fb2[eth]])]
    pts=[];ids=[]
    for mi,f in enumerate(mols):
        for oi,(Rm,tv) in enumerate(ops):
            g=f@Rm.T+tv
            for dx in (-2,-1,0,1,2):
              for dy in (-2,-1,0,1,2):
                for dz in (-2,-1,0,1,2):
                    pts.append(g+[dx,dy,dz]); ids+= [(mi,oi,dx,dy,dz)]*len(g)
    P=np.vstack(pts)@M.T
    lab=np.array([hash(i) for i in ids])
    ref=np.vstack(mols)@M.T; reflab=np.array([hash((0,0,0,0,0))]*len(fa)+[hash((1,0,0,0,0))]*(len(mols[1])))
    T=cKDTree(P); dd,ii=T.query(ref,k=60,distance_upper_bound=6)
    best=9
    for r in range(len(ref)):
        for dv,iv in zip(dd[r],ii[r]):
            if np.isinf(dv): break
            if lab[iv]!=reflab[r]: best=min(best,dv); break
    return best
rng=np.random.default_rng(3)
best=(0,None)
for trial in range(600):
    qa=R.random(random_state=rng).as_quat(); qb=R.random(random_state=rng).as_quat()
    ta=rng.random(3)*[1,1,.5]; tb=rng.random(3)*[1,1,.5]
    fa=place(qa,ta,X); fb=place(qb,tb,X); fb2=place(qb,tb,X2)
    v=mind(fa,fb,fb2)
    if v>best[0]: best=(v,(qa,ta,qb,tb)); pass
qa,ta,qb,tb=best[1]

rng=np.random.default_rng(5)
cur=mind(place(qa,ta,X),place(qb,tb,X),place(qb,tb,X2))
for it in range(500):
    dq=lambda q:(R.from_rotvec(rng.normal(0,.05,3))*R.from_quat(q)).as_quat()
    na,nb_,nta,ntb=dq(qa),dq(qb),ta+rng.normal(0,.01,3),tb+rng.normal(0,.01,3)
    v=mind(place(na,nta,X),place(nb_,ntb,X),place(nb_,ntb,X2))
    if v>cur: cur,qa,qb,ta,tb=v,na,nb_,nta,ntb

# ---- the true .res
# labels by rdkit index
hv={0:'O2',1:'C1',2:'O1',3:'C2',4:'C3',5:'C4',6:'C5',7:'C8',8:'C9',9:'C6',10:'C7'}
dist={'ar':0.95,'CH2':0.99,'CH3':0.98,'OH':0.84}
rng=np.random.default_rng(11)
astar=np.linalg.norm(np.linalg.inv(M)[0]); bstar=np.linalg.norm(np.linalg.inv(M)[1]); cstar=np.linalg.norm(np.linalg.inv(M)[2])
N=np.diag([astar,bstar,cstar])
def ucif(ueq):
    Q=R.random(random_state=rng).as_matrix(); ev=ueq*np.array([0.7,1.0,1.3])
    Uc=Q@np.diag(ev)@Q.T
    A=np.linalg.inv(M); Nu=np.linalg.inv(N)
    U=Nu@A@Uc@A.T@Nu.T
    return [U[0,0],U[1,1],U[2,2],U[1,2],U[0,2],U[0,1]]
def hpos(XX,h,car,kind):
    v=XX[h]-XX[car]; return XX[car]+v/np.linalg.norm(v)*dist[kind]
def hname(car,k,n,suf):
    base=hv[car][1:]
    if n==1: return 'H'+base+suf
    return 'H'+base+suf+'ABCD'[k]
lines=[]
def atom(lab,sf,f,sof,u):
    s=f"{lab:<5s}{sf:2d} {f[0]:10.6f} {f[1]:10.6f} {f[2]:10.6f} {sof:11.5f}"
    if isinstance(u,list):
        s+=f" {u[0]:10.5f} {u[1]:10.5f} =\n    {u[2]:10.5f} {u[3]:10.5f} {u[4]:10.5f} {u[5]:10.5f}"
    else: s+=f" {u:10.5f}"
    lines.append(s)
cifatoms=[]
def emit(q,t,suf,disordered):
    XX=R.from_quat(q).apply(X); XX2=R.from_quat(q).apply(X2)
    fr=lambda v: v@Mi.T+t
    order=[1,2,0,3,4,5,6,10,9,7,8]
    Hs=lambda c:[h for h in nb[c] if el[h]=='H']
    kind={0:'OH',4:'ar',5:'ar',9:'ar',10:'ar',7:'CH2',8:'CH3'}
    afx={'OH':147,'ar':43,'CH2':23,'CH3':137}
    for c in order:
        if disordered and c==8: continue
        sf=1 if el[c]=='C' else 3
        ueq=0.018+0.004*(c in (7,8))+0.006*(c==8)
        atom(hv[c]+suf,sf,fr(XX[c]),11.0,ucif(ueq)); cifatoms.append((hv[c]+suf,el[c],fr(XX[c]),1.0,'.'))
        if c in kind:
            hs=Hs(c)
            if disordered and c==7:
                for pt,sof,XY,off in ((1,21.0,XX,0),(2,-21.0,XX2,2)):
                    lines.append(f"PART {pt}"); lines.append("AFIX 23")
                    for k,h in enumerate(hs):
                        nm='H8'+suf+'ABCD'[k+off]
                        atom(nm,2,fr(hpos(XY,h,c,'CH2')),sof,-1.2)
                    lines.append("AFIX 0")
                for pt,sof,XY,s2 in ((1,21.0,XX,suf),(2,-21.0,XX2,'C')):
                    lines.append(f"PART {pt}")
                    atom('C9'+s2,1,fr(XY[8]),sof,ucif(0.028))
                    lines.append("AFIX 137")
                    for k,h in enumerate(Hs(8)):
                        atom('H9'+s2+'ABC'[k],2,fr(hpos(XY,h,8,'CH3')),sof,-1.5)
                    lines.append("AFIX 0")
                lines.append("PART 0")
                continue
            lines.append(f"AFIX {afx[kind[c]]}")
            for k,h in enumerate(hs):
                atom(hname(c,k,len(hs),suf),2,fr(hpos(XX,h,c,kind[c])),11.0,-1.5 if kind[c] in('CH3','OH') else -1.2)
            lines.append("AFIX 0")
hdr=f"""TITL ebz in P2(1)/c, Z' = 2 (4-ethylbenzoic acid, model built for a test)
CELL 0.71073 {a:.4f} {b:.4f} {c:.4f} 90.000 {be:.3f} 90.000
ZERR 8 0.0008 0.0011 0.0021 0.000 0.004 0.000
LATT 1
SYMM -X, 0.5+Y, 0.5-Z
SFAC C H O
UNIT 72 80 16
TEMP -173
L.S. 10
BOND $H
FMAP 2
PLAN 20
ACTA
WGHT 0.0400 0.2000
FVAR 0.85000 0.65000"""
emit(qa,ta,'A',False); emit(qb,tb,'B',True)
out=hdr+"\n"+"\n".join(lines)+"\nHKLF 4\n\nREM the end\nEND\n"
open(sys.argv[1],'w').write(out)

# ---- the user's start: positions moved, displacements 10 % larger, FVAR 2 at 0.55
rng = np.random.default_rng(2)
out = []
lines = open(sys.argv[1]).read().splitlines()
i = 0
while i < len(lines):
    l = lines[i]
    if l.startswith('FVAR'):
        out.append('FVAR 0.85000 0.55000'); i += 1; continue
    w = l.split()
    if len(w) >= 6 and w[1] in ('1', '3') and l.endswith('='):
        x = [float(v) + rng.normal(0, 0.0012) for v in w[2:5]]
        u = [float(v) for v in w[6:8]] + [float(v) for v in lines[i + 1].split()]
        u = [v * 1.1 for v in u]
        out.append(f"{w[0]:<5s}{w[1]:>2s} {x[0]:10.6f} {x[1]:10.6f} {x[2]:10.6f} {float(w[5]):11.5f} {u[0]:10.5f} {u[1]:10.5f} =")
        out.append(f"    {u[2]:10.5f} {u[3]:10.5f} {u[4]:10.5f} {u[5]:10.5f}"); i += 2; continue
    out.append(l); i += 1
open(sys.argv[2], 'w').write("\n".join(out) + "\n")

# ---- the start model as a CIF
res=open(sys.argv[2]).read().replace('=\n',' ').splitlines()
cell=None; fvar=[]; atoms=[]; part=0; afix=0; last=None
for ln in res:
    w=ln.split()
    if not w: continue
    k=w[0].upper()
    if k=='CELL': cell=list(map(float,w[2:8]))
    elif k=='FVAR': fvar=list(map(float,w[1:]))
    elif k=='PART': part=int(w[1])
    elif k=='AFIX': afix=int(w[1])
    elif k in('TITL','ZERR','LATT','SYMM','SFAC','UNIT','TEMP','L.S.','BOND','FMAP','PLAN','ACTA','WGHT','HKLF','REM','END'): continue
    else:
        el={'1':'C','2':'H','3':'O'}[w[1]]
        x=list(map(float,w[2:5])); s=float(w[5])
        occ = s-10 if abs(s-11)<1e-6 else (fvar[1] if s>0 else 1-fvar[1])
        u=list(map(float,w[6:]))
        atoms.append(dict(lab=w[0],el=el,x=x,occ=occ,u=u,part=part,afix=afix))
a,b,c,al,be,ga=cell
B=np.radians(be)
M=np.array([[a,0,c*np.cos(B)],[0,b,0],[0,0,c*np.sin(B)]])
Ai=np.linalg.inv(M); rs=np.linalg.norm(Ai,axis=1)
def ueq(u):
    U11,U22,U33,U23,U13,U12=u
    U=np.array([[U11,U12,U13],[U12,U22,U23],[U13,U23,U33]])
    N=np.diag(rs); Uc=M@N@U@N@M.T
    return np.trace(Uc)/3
piv=None
for at in atoms:
    if at['el']!='H': piv=at; at['uiso']=ueq(at['u'])
    else: at['uiso']=-at['u'][0]*piv['uiso']
o=[f"""data_ebz
_chemical_name_systematic '4-ethylbenzoic acid (test model, Z prime 2)'
_chemical_formula_sum 'C9 H10 O2'
_cell_formula_units_Z 8
_cell_length_a {a:.4f}(8)
_cell_length_b {b:.4f}(11)
_cell_length_c {c:.4f}(21)
_cell_angle_alpha {al:.3f}
_cell_angle_beta {be:.3f}(4)
_cell_angle_gamma {ga:.3f}
_diffrn_radiation_wavelength 0.71073
_diffrn_ambient_temperature 100.15
_space_group_name_H-M_alt 'P 1 21/c 1'
_space_group_IT_number 14
loop_
_space_group_symop_operation_xyz
'x, y, z'
'-x, y+1/2, -z+1/2'
'-x, -y, -z'
'x, -y+1/2, z+1/2'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_adp_type
_atom_site_occupancy
_atom_site_calc_flag
_atom_site_refinement_flags_posn
_atom_site_disorder_assembly
_atom_site_disorder_group"""]
for at in atoms:
    h=at['el']=='H'
    o.append(f"{at['lab']} {at['el']} {at['x'][0]:.6f} {at['x'][1]:.6f} {at['x'][2]:.6f} {at['uiso']:.6f} {'Uiso' if h else 'Uani'} {at['occ']:.4f} {'calc' if h else 'd'} {'R' if h else '.'} {'A' if at['part'] else '.'} {at['part'] if at['part'] else '.'}")
o.append("loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_aniso_U_23\n_atom_site_aniso_U_13\n_atom_site_aniso_U_12")
for at in atoms:
    if at['el']!='H': o.append(at['lab']+' '+' '.join(f"{v:.5f}" for v in at['u']))
open(sys.argv[3],'w').write("\n".join(o)+"\n")
